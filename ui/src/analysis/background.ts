import { effect } from "@preact/signals";
import type { Queue, Track } from "../queue";
import type { Scope } from "../shared";
import type { Analysis } from "./analyze";

/**
 * Analyses the queued entries nobody has asked about yet. The host is first asked for what it
 * kept of them from earlier runs, all at once, so a queue played before is known without a
 * decode; the rest are then decoded one at a time, so that the host always has a worker free for
 * the entry that becomes current. Entries without a path are left for when they are played:
 * analysing one would mean uploading its whole file first.
 */
export function analyseInBackground(
  queue: Pick<Queue, "tracks">,
  analysis: Pick<Analysis, "analyzeInBackground" | "recallKnown">,
  scope: Scope,
): void {
  let busy = false;
  let stopped = false;
  // Each entry is recalled once and asked about once: its outcome lands a moment after its
  // analysis, and until then it looks as if nobody had asked.
  const recalled = new Set<string>();
  const asked = new Set<string>();
  scope.add(() => void (stopped = true));
  const waiting = (track: Track) => track.status === "idle" && track.path !== undefined;
  const runNext = () => {
    if (busy || stopped) return;
    const tracks = queue.tracks.peek();
    const unknown = tracks.filter((track) => waiting(track) && !recalled.has(track.id));
    const track = unknown.length > 0 ? null : tracks.find((t) => waiting(t) && !asked.has(t.id));
    if (unknown.length === 0 && !track) return;
    busy = true;
    let step: Promise<void>;
    if (track) {
      asked.add(track.id);
      step = analysis.analyzeInBackground(track);
    } else {
      for (const entry of unknown) recalled.add(entry.id);
      step = analysis.recallKnown(unknown);
    }
    void step.finally(() => {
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
