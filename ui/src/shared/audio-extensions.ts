import { audioExtensions } from "../bridge";

export { audioExtensions };

export type AudioExtension = (typeof audioExtensions)[number];
