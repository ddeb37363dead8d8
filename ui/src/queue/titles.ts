import type { Track } from "./types";

/** What an entry is called: its title once its tags are known, else its file name. */
export function trackTitle(track: Pick<Track, "name" | "decoded">): string {
  return track.decoded?.tags?.title ?? track.name;
}

/** "Artist — Album", or whichever of the two is known; null when neither is. */
export function trackByline(track: Pick<Track, "decoded">): string | null {
  const tags = track.decoded?.tags;
  const parts = [tags?.artist, tags?.album].filter((part): part is string => !!part);
  return parts.length > 0 ? parts.join(" — ") : null;
}
