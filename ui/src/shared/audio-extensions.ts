/**
 * The audio file extensions the player takes, in the order the dialog filter
 * and the picker's accept list show them. The host resolves command-line
 * paths against the same list, so the two must change together.
 */
export const audioExtensions = [
  "mp3",
  "wav",
  "flac",
  "aiff",
  "aif",
  "ogg",
  "oga",
  "m4a",
  "aac",
  "opus",
  "webm",
] as const;

export type AudioExtension = (typeof audioExtensions)[number];
