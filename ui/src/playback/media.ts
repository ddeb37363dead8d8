import type { HostSource } from "../bridge";

/** What playback uses of its media: the host's engine is one (see HostMedia). */
export interface MediaLike extends EventTarget {
  volume: number;
  currentTime: number;
  /** NaN until known. */
  readonly duration: number;
  readonly paused: boolean;
  readonly seeking: boolean;
  readonly ended: boolean;
  play(): Promise<void>;
  pause(): void;
  /** Loads a file, paused at 0; none silences whatever played. */
  open(source: HostSource | null): void;
}

/** A duration the media knows: finite and above 0. */
export function knownElementDuration(element: MediaLike): number | null {
  const duration = element.duration;
  return Number.isFinite(duration) && duration > 0 ? duration : null;
}
