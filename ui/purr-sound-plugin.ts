import type { Plugin } from "vite";
import { makePurrWav } from "../tools/purr-sound.mjs";

const purrPath = "purrs/cat-purr-active-loop.wav";

// The purr bumper is synthesised at build time rather than kept as a binary in the repository;
// the dev server answers it from memory.
export function purrSound(): Plugin {
  let bytes: Uint8Array | undefined;
  const purr = () => (bytes ??= makePurrWav());
  return {
    name: "quorl-purr-sound",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: purrPath, source: purr() });
    },
    configureServer(server) {
      server.middlewares.use(`/${purrPath}`, (_request, response) => {
        response.setHeader("Content-Type", "audio/x-wav");
        response.end(purr());
      });
    },
  };
}
