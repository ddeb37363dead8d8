import { invoke } from "../bridge";
import type { DecodedAudio } from "../queue";
import { computePeaks, peakCount } from "./peaks";

/**
 * Reads and decodes a whole file in the page. Every decoded sample is held
 * until the peaks are taken, so this serves only files the host cannot read
 * for us: those picked in the web view's file picker or dropped.
 */
export async function decodeTrack(url: string, context: BaseAudioContext): Promise<DecodedAudio> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Could not read audio: ${response.status}`);
  const bytes = await response.arrayBuffer();
  const buffer = await context.decodeAudioData(bytes.slice(0));
  return { duration: buffer.duration, peaks: computePeaks(buffer, peakCount) };
}

function isDecodedAudio(value: unknown): value is DecodedAudio {
  if (typeof value !== "object" || value === null) return false;
  const { duration, peaks } = value as Record<string, unknown>;
  return (
    typeof duration === "number" &&
    Number.isFinite(duration) &&
    duration >= 0 &&
    Array.isArray(peaks) &&
    peaks.length === peakCount &&
    peaks.every((peak) => typeof peak === "number" && peak >= 0.04 && peak <= 1)
  );
}

/**
 * The same analysis made by the host, which streams the file through its
 * decoder at our sample rate and keeps only the running peaks: memory stays
 * flat however long the file is.
 */
export async function decodeOnHost(path: string, sampleRate: number): Promise<DecodedAudio> {
  const answer = await invoke("decode_audio_file", { path, sampleRate });
  if (!isDecodedAudio(answer)) throw new Error(`the host answered no analysis for ${path}`);
  return { duration: answer.duration, peaks: answer.peaks };
}
