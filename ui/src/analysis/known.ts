import { invoke } from "../bridge";
import type { DecodedAudio } from "../queue";
import { decodedOf } from "./decode";

/**
 * How many entries one question to the host names: a long queue is asked about in parts, so
 * that each answer is parsed and lands between the window's other events, not in one long stall.
 */
export const knownBatch = 500;

/** The analyses the host kept of the files at `paths`, in order; null where it kept none. */
export async function knownOnHost(paths: readonly string[]): Promise<(DecodedAudio | null)[]> {
  const answer = await invoke("known_analyses", { paths: [...paths] });
  if (!Array.isArray(answer) || answer.length !== paths.length) return paths.map(() => null);
  return answer.map(decodedOf);
}
