import type { Queue, Track } from "../queue";
import { decodeOnHost, decodeTrack } from "./decode";

export interface AnalysisDeps {
  queue: Pick<Queue, "tracks" | "currentTrackId" | "setTrackStatus" | "setTrackDecoded">;
  /** The page's one audio context, made on first need. */
  audioContext(): BaseAudioContext;
  /** Called with the decoded duration when the analysed entry is still current. */
  onDecodedCurrent?(trackId: string, duration: number): void;
  decodeInPage?: typeof decodeTrack;
  decodeByHost?: typeof decodeOnHost;
}

export interface Analysis {
  /** Analyses an entry once; its outcome lands in the queue, never as a failure. */
  analyzeTrack(track: Track): Promise<void>;
}

export function createAnalysis({
  queue,
  audioContext,
  onDecodedCurrent,
  decodeInPage = decodeTrack,
  decodeByHost = decodeOnHost,
}: AnalysisDeps): Analysis {
  return {
    async analyzeTrack(track) {
      const id = track.id;
      // The queue holds the entry's latest state; the caller's copy may be older.
      const entry = queue.tracks.peek().find((candidate) => candidate.id === id) ?? track;
      if (entry.decoded || entry.status === "loading") return;
      queue.setTrackStatus(id, "loading");
      try {
        const context = audioContext();
        const decoded = entry.path
          ? await decodeByHost(entry.path, context.sampleRate)
          : await decodeInPage(entry.url, context);
        queue.setTrackDecoded(id, decoded);
        if (queue.currentTrackId.peek() === id) onDecodedCurrent?.(id, decoded.duration);
      } catch {
        // The queue shows "err"; selecting the entry again tries once more.
        queue.setTrackStatus(id, "error");
      }
    },
  };
}
