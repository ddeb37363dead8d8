import { trackTitle, type Track } from "../queue";

/** Where the host's desktop controls read playback from; the page remains its only owner. */
export interface PlaybackReport {
  status: "playing" | "paused" | "stopped";
  track: ReportedTrack | null;
  /** Seconds. The host carries it forward from here while the status is "playing". */
  position: number;
  volume: number;
  /** The position moved by a seek rather than by playing. */
  seeked: boolean;
}

export interface ReportedTrack {
  /** A D-Bus object path standing for the queue entry. */
  id: string;
  title: string;
  /** The file on the host; empty for picked and dropped files, which have none. */
  path: string;
  /** Seconds; 0 while unknown. */
  duration: number;
  /** From the file's tags, each only when known. */
  artist?: string;
  album?: string;
  trackNumber?: number;
  /** The host's path of the track's cover. */
  cover?: string;
}

export interface PlaybackSnapshot {
  playing: boolean;
  track: Pick<Track, "id" | "name" | "path" | "decoded"> | null;
  duration: number;
  position: number;
  volume: number;
  seeked: boolean;
}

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

/**
 * A track that is paused at its start would begin there on play, which is what desktop
 * controls call stopped; so is a player with nothing to play.
 */
function statusOf(snapshot: PlaybackSnapshot): PlaybackReport["status"] {
  if (snapshot.track === null) return "stopped";
  if (snapshot.playing) return "playing";
  return snapshot.position === 0 ? "stopped" : "paused";
}

function reportedTrack(
  track: NonNullable<PlaybackSnapshot["track"]>,
  id: string,
  duration: number,
): ReportedTrack {
  const reported: ReportedTrack = {
    id,
    title: trackTitle(track),
    path: track.path ?? "",
    duration,
  };
  const { tags, cover } = track.decoded ?? {};
  if (tags?.artist) reported.artist = tags.artist;
  if (tags?.album) reported.album = tags.album;
  if (tags?.trackNumber) reported.trackNumber = tags.trackNumber;
  if (cover) reported.cover = cover;
  return reported;
}

export function playbackReport(
  snapshot: PlaybackSnapshot,
  trackPath: (entryId: string) => string,
): PlaybackReport {
  const { track } = snapshot;
  return {
    status: statusOf(snapshot),
    track: track && reportedTrack(track, trackPath(track.id), snapshot.duration),
    position: track ? snapshot.position : 0,
    volume: snapshot.volume,
    seeked: snapshot.seeked,
  };
}
