export { audioExtensions, type AudioExtension } from "./audio-extensions";
export { createScope, type Scope } from "./scope";
export { writeInTurn } from "./in-turn";
