/// <reference types="vitest/config" />
import preact from "@preact/preset-vite";
import { defineConfig } from "vite";
import { purrSound } from "./purr-sound-plugin";

export default defineConfig({
  plugins: [preact(), purrSound()],
  // The host serves the page at the root of its own scheme's origin.
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The polyfill would be an inline script, which the page's policy refuses.
    modulePreload: { polyfill: false },
  },
  server: {
    port: 1421,
    strictPort: true,
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
    unstubGlobals: true,
    // Style sheets are empty in tests unless named here; the theme's tests read its tokens.
    css: { include: [/\/theme\/tokens\.css/] },
  },
});
