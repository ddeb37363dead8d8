import { audioExtensions } from "../shared";

const audioName = new RegExp(`\\.(${audioExtensions.join("|")})$`, "i");

/**
 * Whether a dropped file goes into the queue. The media type alone is
 * enough, because the platform may decode more than the extension list
 * names; a file it cannot decode fails later, in its analysis.
 */
export function isAcceptedAudioFile(file: { name: string; type: string }): boolean {
  return file.type.startsWith("audio/") || audioName.test(file.name);
}

/** Accept list of the web view's file picker: ".mp3,.wav,…". */
export const pickerAccept = audioExtensions.map((extension) => `.${extension}`).join(",");

/**
 * The file name part of a path. Both separators count, as a dialog may hand
 * over Windows-style paths; a path ending in a separator has no name part,
 * so the whole path stands in for it.
 */
export function fileNameOf(path: string): string {
  const last = path.split(/[/\\]/).pop();
  return last ? last : path;
}

/**
 * The native dialog answers null, one path or a list of paths; anything
 * that is not text is dropped rather than trusted.
 */
export function pathsFromDialogAnswer(answer: unknown): string[] {
  if (answer === null || answer === undefined) return [];
  const items: unknown[] = Array.isArray(answer) ? answer : [answer];
  return items.filter((item): item is string => typeof item === "string");
}
