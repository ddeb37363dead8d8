import { playlistExtensions } from "../bridge";
import { audioExtensions } from "../shared";

const audioName = new RegExp(`\\.(${audioExtensions.join("|")})$`, "i");
const playlistName = new RegExp(`.\\.(${playlistExtensions.join("|")})$`, "i");

/**
 * Whether a dropped file goes into the queue. The media type alone is
 * enough, because the platform may decode more than the extension list
 * names; a file it cannot decode fails later, in its analysis. A playlist
 * is not a track, though its type is "audio/" too ("audio/x-mpegurl"): the
 * host reads it for the files it names.
 */
export function isAcceptedAudioFile(file: { name: string; type: string }): boolean {
  if (playlistName.test(file.name)) return false;
  return file.type.startsWith("audio/") || audioName.test(file.name);
}

/** Whether a path's name ends in one of the audio extensions. */
export function hasAudioExtension(path: string): boolean {
  return audioName.test(fileNameOf(path));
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
