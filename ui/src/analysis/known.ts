import { invoke, peakCount, peakFloor } from "../bridge";
import type { DecodedAudio } from "../queue";
import { decodedOf } from "./decode";

/**
 * How many entries one question to the host names: a long queue is asked about in parts, so
 * that each answer is parsed and lands between the window's other events, not in one long stall.
 */
export const knownBatch = 500;

const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const levels = 4095;

/**
 * The bars the host sends as text, two base64url digits each (12 bits of their range), which
 * crosses the bridge for a whole queue at once where their numbers would not; null when the
 * text is not that.
 */
export function barsOf(text: unknown): number[] | null {
  if (typeof text !== "string" || text.length !== 2 * peakCount) return null;
  const bars: number[] = [];
  for (let i = 0; i < text.length; i += 2) {
    const high = digits.indexOf(text.charAt(i));
    const low = digits.indexOf(text.charAt(i + 1));
    if (high < 0 || low < 0) return null;
    bars.push(Math.min(1, Math.max(peakFloor, ((high << 6) | low) / levels)));
  }
  return bars;
}

/** One kept analysis as the host answers it, checked as a decode's answer is; null when none. */
function knownOf(answer: unknown): DecodedAudio | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { bars, ...rest } = answer as Record<string, unknown>;
  const peaks = barsOf(bars);
  return peaks ? decodedOf({ ...rest, peaks }) : null;
}

/** The analyses the host kept of the files at `paths`, in order; null where it kept none. */
export async function knownOnHost(paths: readonly string[]): Promise<(DecodedAudio | null)[]> {
  const answer = await invoke("known_analyses", { paths: [...paths] });
  if (!Array.isArray(answer) || answer.length !== paths.length) return paths.map(() => null);
  return answer.map(knownOf);
}
