import { effect } from "@preact/signals";
import type { Queue, Track } from "../queue";
import type { Scope } from "../shared";
import type { Analysis } from "./analyze";

/**
 * Where the next look through the queue for entries that pass a test may begin, so that each step
 * of a queue of thousands does not look through it all again. Every entry before it failed the
 * test when it was looked at, and fails it for good: an entry never goes back to "idle" and the
 * sets of entries already handled only grow. A removal before it moves the later entries down,
 * which the entry it last passed over tells; the look then begins at the top again.
 */
function queueCursor() {
  let next = 0;
  let passed: string | undefined;
  return {
    start(tracks: readonly Track[]): number {
      if (next > 0 && tracks[next - 1]?.id !== passed) next = 0;
      return next;
    },
    /** Every entry before `index` fails the test. */
    advance(tracks: readonly Track[], index: number): void {
      next = index;
      passed = tracks[index - 1]?.id;
    },
  };
}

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
  const toRecall = queueCursor();
  const toAsk = queueCursor();
  scope.add(() => void (stopped = true));
  const waiting = (track: Track) => track.status === "idle" && track.path !== undefined;
  const runNext = () => {
    if (busy || stopped) return;
    const tracks = queue.tracks.peek();
    const unknown = tracks
      .slice(toRecall.start(tracks))
      .filter((track) => waiting(track) && !recalled.has(track.id));
    toRecall.advance(tracks, tracks.length);
    let track: Track | undefined;
    if (unknown.length === 0) {
      let index = toAsk.start(tracks);
      for (; index < tracks.length; index++) {
        const entry = tracks[index] as Track;
        if (waiting(entry) && !asked.has(entry.id)) break;
      }
      track = tracks[index];
      toAsk.advance(tracks, Math.min(index + 1, tracks.length));
    }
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
