import { invoke } from "../bridge";
import type { ArgsOf } from "../bridge/commands";
import { trackTitle, type Queue, type Track } from "../queue";
import { fileNameOf } from "./files";
import { openingNotice } from "./notice";

type PlaylistItem = ArgsOf<"playlist|save">["entries"][number];

/**
 * The queue's entries as a playlist names them: those with a path on the
 * host's disk, in queue order, with what their analysis knows of them.
 */
export function playlistItems(tracks: readonly Track[]): PlaylistItem[] {
  return tracks.flatMap((track): PlaylistItem[] => {
    if (track.path === undefined) return [];
    const artist = track.decoded?.tags?.artist;
    const duration = track.decoded?.duration;
    return [
      {
        path: track.path,
        title: trackTitle(track),
        ...(duration !== undefined ? { duration } : {}),
        ...(artist !== undefined ? { artist } : {}),
      },
    ];
  });
}

const entries = (n: number, verb = "") =>
  `${n.toLocaleString("en-US")} ${n === 1 ? "entry" : "entries"}` +
  (verb ? ` ${n === 1 ? verb : "were"}` : "");

/**
 * "Save Queue as Playlist…": the host asks where and writes the file; the
 * notice says what was saved, what could not be and why. A cancel says nothing.
 */
export async function saveQueueAsPlaylist(target: Queue): Promise<void> {
  const tracks = target.tracks.peek();
  const items = playlistItems(tracks);
  let saved: string | null;
  try {
    saved = await invoke("playlist|save", { entries: items });
  } catch (error) {
    openingNotice.value = `The playlist was not saved: ${String(error)}.`;
    return;
  }
  if (saved === null) return;
  const withoutPath = tracks.length - items.length;
  openingNotice.value =
    `Saved ${entries(items.length)} to ${fileNameOf(saved)}.` +
    (withoutPath > 0 ? ` ${entries(withoutPath, "was")} left out, having no path on disk.` : "");
}
