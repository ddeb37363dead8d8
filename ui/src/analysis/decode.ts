import { invoke, peakCount, peakFloor, type HostSource } from "../bridge";
import type { DecodedAudio, TrackTags } from "../queue";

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

const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

/**
 * The tags the host answered, member by member: one it got wrong is left out rather than costing
 * the track its analysis.
 */
function tagsOf(value: unknown): TrackTags | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const answered = value as Record<string, unknown>;
  const tags: TrackTags = {};
  const title = text(answered.title);
  const artist = text(answered.artist);
  const album = text(answered.album);
  const { trackNumber } = answered;
  if (title !== undefined) tags.title = title;
  if (artist !== undefined) tags.artist = artist;
  if (album !== undefined) tags.album = album;
  if (typeof trackNumber === "number" && Number.isInteger(trackNumber) && trackNumber > 0) {
    tags.trackNumber = trackNumber;
  }
  return Object.keys(tags).length > 0 ? tags : undefined;
}

/** A cover is a file the host kept, named by its absolute path. */
function coverOf(value: unknown): string | undefined {
  return typeof value === "string" && value.startsWith("/") ? value : undefined;
}

/**
 * The analysis, made by the host: it reads the file (in place, or the page's
 * upload of it) and streams it through its decoder at the file's own rate,
 * keeping only the running peaks, so memory stays flat however long the file is.
 * On the way it reads the file's tags and finds its cover. One asked for in the
 * background decodes at a lower priority than playing and drawing.
 */
export async function decodeOnHost(source: HostSource, background = false): Promise<DecodedAudio> {
  const answer = await invoke("decode_audio_file", background ? { ...source, background } : source);
  const decoded = decodedOf(answer);
  if (!decoded) throw new Error("the host answered no analysis");
  return decoded;
}

/** An analysis as the host answers it, checked member by member; null when it is none. */
export function decodedOf(answer: unknown): DecodedAudio | null {
  if (!isDecodedAudio(answer)) return null;
  const decoded: DecodedAudio = {
    duration: answer.duration,
    peaks: Float32Array.from(answer.peaks),
  };
  const known = tagsOf(answer.tags);
  if (known) decoded.tags = known;
  const kept = coverOf(answer.cover);
  if (kept) decoded.cover = kept;
  return decoded;
}
