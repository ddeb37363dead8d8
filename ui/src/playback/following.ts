import type { Queue, Track } from "../queue";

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
 * The entry `step` places from the current one in the order of play. It reads the state it
 * depends on as signals, so a computed that calls it follows its changes.
 */
export type PlayOrder = (step: 1 | -1) => Track | null;

/** The queue's own order, wrapping round at either end. */
export function queueOrder(queue: Pick<Queue, "tracks" | "currentTrackId">): PlayOrder {
  return (step) => neighbourOf(queue.tracks.value, queue.currentTrackId.value, step);
}
