import { formatTime } from "./format-time";

/** The position the seek bar tells assistive technology, and when it last told it. */
export interface Spoken {
  position: number;
  duration: number;
  /** Milliseconds, on the clock `now` is read from. */
  at: number;
}

/** Playback's own progress is told at most this often, so a screen reader is not flooded. */
export const spokenIntervalMs = 10_000;
// While playing, a position further than this from where playing on would have brought it was
// moved there: a seek, which is told at once.
const jumpSeconds = 2;

/**
 * What the seek bar tells now: a new track, a seek (while paused, any move is one) or the
 * interval passing make it tell the position as it is; otherwise it keeps what it told.
 */
export function nextSpoken(
  last: Spoken | null,
  position: number,
  duration: number,
  playing: boolean,
  now: number,
): Spoken {
  const fresh = { position, duration, at: now };
  if (last === null || duration !== last.duration) return fresh;
  if (position === last.position) return last;
  if (!playing) return fresh;
  const elapsed = (now - last.at) / 1000;
  const jumped = Math.abs(position - (last.position + elapsed)) > jumpSeconds;
  return jumped || now - last.at >= spokenIntervalMs ? fresh : last;
}

/** The slider's value as words: "1:23 of 4:56". */
export function positionText(position: number, duration: number): string {
  return `${formatTime(position)} of ${formatTime(duration)}`;
}
