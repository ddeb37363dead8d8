import type { ArgsOf } from "../bridge/commands";
import { trackTitle, type Track } from "../queue";

/**
 * What the host's desktop controls read from the page: its current entry, as titles and as the
 * one thing to control, and the volume it keeps. What is heard they read from the engine.
 */
export type NowPlaying = ArgsOf<"report_now_playing">;
export type ReportedTrack = NonNullable<NowPlaying["track"]>;

const trackPathPrefix = "/app/quorl/player/track/";

/**
 * Object paths for queue entries. Entry identifiers hold file paths and other text an object
 * path may not, so each entry gets a number the first time it is asked for, kept for the page's
 * life: a track keeps its path while it stays current, and a stale one never matches another.
 */
export function createTrackPaths(): (entryId: string) => string {
  const numbers = new Map<string, number>();
  return (entryId) => {
    let number = numbers.get(entryId);
    if (number === undefined) numbers.set(entryId, (number = numbers.size + 1));
    return trackPathPrefix + number;
  };
}

/** The current entry as the desktop shows it, under its object path `id`. */
export function reportedTrack(
  track: Pick<Track, "id" | "name" | "path" | "decoded">,
  id: string,
): ReportedTrack {
  const reported: ReportedTrack = { id, title: trackTitle(track), path: track.path ?? "" };
  const { tags, cover } = track.decoded ?? {};
  if (tags?.artist) reported.artist = tags.artist;
  if (tags?.album) reported.album = tags.album;
  if (tags?.trackNumber) reported.trackNumber = tags.trackNumber;
  if (cover) reported.cover = cover;
  return reported;
}
