export { audioExtensions, type AudioExtension } from "./audio-extensions";
