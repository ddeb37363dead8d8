import type { HostSource } from "../bridge";

/** A queue entry the media runs into, without a gap, when its loaded source ends. */
export interface FollowingSource {
  /** The entry's identifier, given back when the media has moved into it. */
  id: string;
  source: HostSource;
}

/**
 * The media ran on from its loaded source into the one `setNext` named: it plays that entry now,
 * from its start, without a load of its own.
 */
export class AdvanceEvent extends Event {
  constructor(readonly id: string) {
    super("advance");
  }
}

/** What playback uses of its media: the host's engine is one (see HostMedia). */
export interface MediaLike extends EventTarget {
  volume: number;
  currentTime: number;
  /** NaN until known. */
  readonly duration: number;
  /** What was asked: a track asked to play is not paused while it stands still. */
  readonly paused: boolean;
  /**
   * Asked to play and standing still, so nothing is heard: told by a "waiting" event, and by a
   * "playing" one when it moves again.
   */
  readonly stalled: boolean;
  readonly seeking: boolean;
  readonly ended: boolean;
  play(): Promise<void>;
  pause(): void;
  /** Loads a file, paused at 0; none silences whatever played. */
  open(source: HostSource | null): void;
  /**
   * What to run into when the loaded source ends, in place of an "ended"; none for nothing. A
   * later call or an open replaces it. Moving into it is told by an AdvanceEvent.
   */
  setNext(next: FollowingSource | null): void;
}

/** A duration the media knows: finite and above 0. */
export function knownElementDuration(element: MediaLike): number | null {
  const duration = element.duration;
  return Number.isFinite(duration) && duration > 0 ? duration : null;
}
