import { formatTime } from "../timeline";
import type { Track } from "../queue";

export function countLabel(count: number): string {
  if (count === 0) return "No tracks yet";
  return `${count} track${count === 1 ? "" : "s"}`;
}

/** One-based, at least two digits, so short queues line up as 01, 02, … */
export function positionLabel(index: number): string {
  return String(index + 1).padStart(2, "0");
}

export function statusLabel(track: Pick<Track, "status" | "decoded">): string {
  if (track.status === "loading") return "scan";
  if (track.status === "error") return "err";
  if (track.decoded) return formatTime(track.decoded.duration);
  return "--";
}

/** A queue row as a screen reader names it: its title and its length, or what stands instead. */
export function rowName(title: string, track: Pick<Track, "status" | "decoded">): string {
  if (track.status === "loading") return `${title}, scanning`;
  if (track.status === "error") return `${title}, error`;
  if (track.decoded) return `${title}, ${formatTime(track.decoded.duration)}`;
  return `${title}, length not known`;
}
