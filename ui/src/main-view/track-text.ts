import { localFileUrl } from "../bridge";
import { trackByline, type Track } from "../queue";

export const formatsHint =
  "MP3, WAV, FLAC, AIFF, OGG, M4A, AAC, Opus, and WebM where the platform decoder supports them.";

/**
 * The line under the card's title: who made the track and on which album when its tags say so,
 * else its path; picked and dropped files have no path, and an empty card names the formats.
 */
export function trackSubtitle(track: Pick<Track, "path" | "decoded"> | null): string {
  if (!track) return formatsHint;
  return trackByline(track) ?? track.path ?? formatsHint;
}

/** Where the page loads the track's cover from; null when it has none. */
export function coverUrl(track: Pick<Track, "decoded"> | null): string | null {
  const cover = track?.decoded?.cover;
  return cover ? localFileUrl(cover) : null;
}
