import { effect } from "@preact/signals";
import type { Queue, Track } from "../queue";
import type { Scope } from "../shared";

/**
 * Analyses the queued entries nobody has asked about yet, one at a time, so that the host always
 * has a worker free for the entry that becomes current. Entries without a path are left for
 * when they are played: analysing one would mean uploading its whole file first.
 */
export function analyseInBackground(
  queue: Pick<Queue, "tracks">,
  analyzeInBackground: (track: Track) => Promise<void>,
  scope: Scope,
): void {
  let busy = false;
  let stopped = false;
  // Each entry is asked about once: its outcome lands a moment after its analysis, and until
  // then it looks as if nobody had asked.
  const asked = new Set<string>();
  scope.add(() => void (stopped = true));
  const next = () =>
    queue.tracks
      .peek()
      .find((track) => track.status === "idle" && track.path && !asked.has(track.id));
  const runNext = () => {
    const track = next();
    if (busy || stopped || !track) return;
    busy = true;
    asked.add(track.id);
    void analyzeInBackground(track).finally(() => {
      busy = false;
      runNext();
    });
  };
  scope.add(
    effect(() => {
      void queue.tracks.value;
      runNext();
    }),
  );
}
