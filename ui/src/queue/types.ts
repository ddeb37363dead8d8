export type TrackStatus = "idle" | "loading" | "ready" | "error";

/** What a file's tags say of its track, as the host read and cleaned them. */
export interface TrackTags {
  title?: string;
  artist?: string;
  album?: string;
  trackNumber?: number;
}

export interface DecodedAudio {
  /** Seconds. */
  duration: number;
  /**
   * peakCount values (the host's) between peakFloor and 1. The analysis keeps them as 32-bit
   * floats: a queue of thousands holds every entry's bars, and as an array of numbers they took
   * nearly twice the memory, for precision no bar's height shows.
   */
  peaks: ArrayLike<number>;
  /** Absent when the file has none the host could use. */
  tags?: TrackTags;
  /** Where the host keeps the track's cover picture; absent when it has none. */
  cover?: string;
}

export interface Track {
  readonly id: string;
  readonly name: string;
  /** Absolute path on the host; absent for picked and dropped files. */
  readonly path?: string;
  /** The web view's file; present exactly when `path` is absent. */
  readonly file?: File;
  readonly status: TrackStatus;
  readonly decoded?: DecodedAudio;
}

/** An entry as the open and drop flows make it; the queue sets its status. */
export type NewTrack = Omit<Track, "status" | "decoded">;

/** One audio file as the host resolved it from a launch request. */
export interface CliAudioFile {
  path: string;
  name: string;
}
