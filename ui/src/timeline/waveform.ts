import { peakCount } from "../bridge";

/** A low, gently rolling row that stands in until a track's peaks are known. */
export const placeholderPeaks: readonly number[] = Array.from(
  { length: peakCount },
  (_, i) => 0.12 + Math.sin(i * 0.45) * 0.05,
);

/** A bar counts as played once the position has reached its middle. */
export function isPlayed(index: number, count: number, progress: number): boolean {
  const p = Math.min(1, Math.max(0, progress));
  return (index + 0.5) / count <= p;
}

/** A bar's height in percent of the row: never below 6 %, never above 100 %. */
export function barHeightPercent(peak: number): number {
  return Math.max(0.06, Math.min(1, peak)) * 100;
}

/** Where in the track a click at `x` falls, from 0 to 1; none for a row without width. */
export function clickFraction(x: number, left: number, width: number): number | null {
  if (width === 0) return null;
  return Math.min(1, Math.max(0, (x - left) / width));
}
