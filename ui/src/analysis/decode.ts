import { invoke, type HostSource } from "../bridge";
import type { DecodedAudio } from "../queue";

const peakCount = 96;
const peakFloor = 0.04;

function isDecodedAudio(value: unknown): value is DecodedAudio {
  if (typeof value !== "object" || value === null) return false;
  const { duration, peaks } = value as Record<string, unknown>;
  return (
    typeof duration === "number" &&
    Number.isFinite(duration) &&
    duration >= 0 &&
    Array.isArray(peaks) &&
    peaks.length === peakCount &&
    peaks.every((peak) => typeof peak === "number" && peak >= peakFloor && peak <= 1)
  );
}

/**
 * The analysis, made by the host: it reads the file (in place, or the page's
 * upload of it) and streams it through its decoder at the file's own rate,
 * keeping only the running peaks, so memory stays flat however long the file is.
 */
export async function decodeOnHost(source: HostSource): Promise<DecodedAudio> {
  const answer = await invoke("decode_audio_file", source);
  if (!isDecodedAudio(answer)) throw new Error("the host answered no analysis");
  return { duration: answer.duration, peaks: answer.peaks };
}
