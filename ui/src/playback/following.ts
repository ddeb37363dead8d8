import type { Track } from "../queue";

/** The entry `step` places away from `id`, wrapping round the queue; none when `id` is not queued. */
export function neighbourOf(
  tracks: readonly Track[],
  id: string | null,
  step: 1 | -1,
): Track | null {
  const index = id === null ? -1 : tracks.findIndex((track) => track.id === id);
  if (index < 0) return null;
  return tracks[(index + step + tracks.length) % tracks.length] ?? null;
}

/** Whether the purr sounds between songs: never between the repeats of a single entry. */
export function purrsBetween(purrBetweenSongs: boolean, tracks: readonly Track[]): boolean {
  return purrBetweenSongs && tracks.length > 1;
}

/**
 * The entry the end of `id` runs into without a gap: the next one, unless the purr is to sound
 * between them, which is a pause of its own.
 */
export function gaplessFollower(
  tracks: readonly Track[],
  id: string | null,
  purrBetweenSongs: boolean,
): Track | null {
  return purrsBetween(purrBetweenSongs, tracks) ? null : neighbourOf(tracks, id, 1);
}
