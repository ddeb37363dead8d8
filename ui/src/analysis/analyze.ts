import type { HostSource } from "../bridge";
import { hostSourceOf } from "../opening";
import type { DecodedAudio, Queue, Track } from "../queue";
import { decodeOnHost } from "./decode";

export interface AnalysisDeps {
  queue: Pick<Queue, "tracks" | "currentTrackId" | "setTrackStatus" | "setTrackDecoded">;
  /** Called with the decoded duration when the analysed entry is still current. */
  onDecodedCurrent?(trackId: string, duration: number): void;
  /** How the host reads the entry's file; null when it cannot. */
  sourceOf?(track: Track): Promise<HostSource | null>;
  decode?(source: HostSource): Promise<DecodedAudio>;
}

export interface Analysis {
  /** Analyses an entry once; its outcome lands in the queue, never as a failure. */
  analyzeTrack(track: Track): Promise<void>;
}

export function createAnalysis({
  queue,
  onDecodedCurrent,
  sourceOf = hostSourceOf,
  decode = decodeOnHost,
}: AnalysisDeps): Analysis {
  return {
    async analyzeTrack(track) {
      const id = track.id;
      // The queue holds the entry's latest state; the caller's copy may be older.
      const entry = queue.tracks.peek().find((candidate) => candidate.id === id) ?? track;
      if (entry.decoded || entry.status === "loading") return;
      queue.setTrackStatus(id, "loading");
      try {
        const source = await sourceOf(entry);
        if (!source) throw new Error(`the host cannot read ${entry.name}`);
        const decoded = await decode(source);
        queue.setTrackDecoded(id, decoded);
        if (queue.currentTrackId.peek() === id) onDecodedCurrent?.(id, decoded.duration);
      } catch {
        // The queue shows "err"; selecting the entry again tries once more.
        queue.setTrackStatus(id, "error");
      }
    },
  };
}
