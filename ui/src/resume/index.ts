import { invoke } from "../bridge";
import type { Scope } from "../shared";
import { resumeLongTracks, type ResumeDeps } from "./resume";

const ignore = () => {};

/** Long tracks go on where they were left, as the host keeps it with their analyses. */
export function startResuming(
  { queue, playback }: Pick<ResumeDeps, "queue" | "playback">,
  scope: Scope,
): void {
  if (!globalThis.__QUORL_IPC__) return;
  resumeLongTracks(
    {
      queue,
      playback,
      recall: async (path) => {
        const left = await invoke("position|recall", { path });
        return typeof left === "number" && Number.isFinite(left) ? left : 0;
      },
      leave: (path, seconds) => void invoke("position|leave", { path, seconds }).catch(ignore),
    },
    scope,
  );
}
