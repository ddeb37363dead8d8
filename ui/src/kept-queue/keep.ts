import { batch, effect, type ReadonlySignal } from "@preact/signals";
import type { StoreClient } from "../bridge/store";
import type { Playback } from "../playback";
import type { CliAudioFile, DecodedAudio, Queue } from "../queue";
import { writeInTurn, type Scope } from "../shared";
import { keptQueueOf, parseKeptQueue, type KeptQueue } from "./record";

export const keptQueueFileName = "quorl-player-queue.json";
export const keptQueueKey = "queue";

/** While a track plays, its position is kept this often; a pause or a seek keeps it at once. */
export const playingPositionEverySeconds = 10;

export interface KeepingDeps {
  queue: Queue;
  playback: Pick<Playback, "playing" | "position" | "duration" | "seekToSeconds">;
  keepQueue: ReadonlySignal<boolean>;
  /** Settles when the preferences are known, so the switch is read as stored. */
  preferencesLoaded(): Promise<void>;
  /** The kept queue's file; none without a host. Its read is asked for at once. */
  openStore(): StoreClient | null;
  /**
   * The host's audio files among the paths, in order; a file that is gone, or that lies where
   * the page may not read, is left out.
   */
  resolvePaths(paths: readonly string[]): Promise<CliAudioFile[]>;
  /**
   * What the host kept from earlier runs of the analyses of some of these files (those first in
   * view, and the current one), by path; the rest are asked about once the queue is back.
   */
  knownAnalyses(
    files: readonly CliAudioFile[],
    current: string | undefined,
  ): Promise<Map<string, DecodedAudio>>;
}

const emptyQueue: KeptQueue = { paths: [], current: null, position: 0 };

/** A hidden page draws no frames: past this, what waits for one is written all the same. */
const frameWaitMs = 100;

/** Runs `work` once, after the next frame has been drawn or a moment later, whichever is first. */
function afterNextFrame(work: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(work, 0);
    return;
  }
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    work();
  };
  requestAnimationFrame(() => void setTimeout(once, 0));
  setTimeout(once, frameWaitMs);
}

/** What the store holds: an empty queue when nothing was kept, null when it is not a kept queue. */
async function readKept(store: StoreClient): Promise<KeptQueue | null> {
  try {
    const entry = await store.get(keptQueueKey);
    return entry.exists ? parseKeptQueue(entry.value) : emptyQueue;
  } catch {
    return null;
  }
}

/** The kept queue's file; none when it cannot be opened. */
function openQuietly(deps: Pick<KeepingDeps, "openStore">): StoreClient | null {
  try {
    return deps.openStore();
  } catch {
    return null;
  }
}

/** Whether `next` differs from what was kept in more than a playing position moving on. */
export function worthKeeping(kept: KeptQueue | null, next: KeptQueue, playing: boolean): boolean {
  if (!kept) return true;
  if (kept.current !== next.current || kept.paths.length !== next.paths.length) return true;
  if (kept.paths.some((path, index) => path !== next.paths[index])) return true;
  if (kept.position === next.position) return false;
  return !playing || Math.abs(next.position - kept.position) >= playingPositionEverySeconds;
}

/**
 * Puts back the queue kept by the last run, then keeps this run's queue as it changes. Settles
 * when the kept queue is back (or there was none to take), so that the launch requests of this
 * run are applied on top of it.
 */
export async function startKeepingQueue(deps: KeepingDeps, scope: Scope): Promise<void> {
  const { queue, playback, keepQueue } = deps;
  // The file is read while the preferences load: only whether it comes back waits for them, and
  // a launch's files wait for both.
  const preferences = deps.preferencesLoaded().catch(() => {});
  const store = openQuietly(deps);
  const reading = store && readKept(store);
  await preferences;
  if (!store || !reading) return;

  // What the file holds; null when that is unknown or unusable, so the next write replaces it.
  let kept = await reading;
  // The position the current entry returns to once its length is known; kept as it is meanwhile.
  let returning: number | null = null;
  if (keepQueue.peek()) await restore(kept);

  const keep = writeInTurn(async (record: KeptQueue) => {
    await store.set(keptQueueKey, record);
    await store.save();
  });
  // Handing a long queue to the host costs the page tens of milliseconds, so the write waits for
  // the frame that shows the change: a click is answered first, and the changes of that moment
  // are written once, the latest of them.
  let waiting: KeptQueue | null = null;
  const keepNow = (record: KeptQueue) => {
    kept = record;
    const scheduled = waiting !== null;
    waiting = record;
    if (scheduled) return;
    afterNextFrame(() => {
      const latest = waiting;
      waiting = null;
      if (latest) keep(latest);
    });
  };

  scope.add(
    effect(() => {
      if (!keepQueue.value) {
        // Turned off: what was kept goes, so nothing comes back at the next start.
        if (kept?.paths.length !== 0) keepNow(emptyQueue);
        return;
      }
      const playing = playback.playing.value;
      const next = keptQueueOf(
        queue.tracks.value,
        queue.currentTrackId.value,
        returning ?? playback.position.value,
        kept,
      );
      if (worthKeeping(kept, next, playing)) keepNow(next);
    }),
  );

  async function restore(record: KeptQueue | null): Promise<void> {
    if (!record || record.paths.length === 0) return;
    const files = await deps.resolvePaths(record.paths);
    const currentPath = record.current === null ? undefined : record.paths[record.current];
    const known = await deps.knownAnalyses(files, currentPath).catch(() => new Map());
    // The queue comes back whole in one change, with what is known of it and its current entry,
    // so the window draws it once and the current entry is bound once, its length and bars known.
    const current = batch(() => {
      queue.addResolvedFiles(files, false);
      const decoded = new Map<string, DecodedAudio>();
      for (const track of queue.tracks.peek()) {
        const analysis = track.path === undefined ? undefined : known.get(track.path);
        if (analysis && !track.decoded) decoded.set(track.id, analysis);
      }
      queue.setTracksDecoded(decoded);
      if (currentPath === undefined || !files.some((file) => file.path === currentPath)) return;
      // The entry just added for the path: the last one with it.
      const entry = [...queue.tracks.peek()].reverse().find((track) => track.path === currentPath);
      if (entry) queue.selectTrack(entry.id);
      return entry;
    });
    if (current && record.position > 0) returnTo(current.id, record.position);
  }

  // A seek made before a track's length is known would carry over to whatever track is bound
  // next, and this run's launch request may pick another one at once: so the kept position waits
  // for the length, and is dropped when another entry becomes current first.
  function returnTo(id: string, position: number): void {
    returning = position;
    let settled = false;
    const settle = () => {
      settled = true;
      returning = null;
      queueMicrotask(() => stop());
    };
    const stop = effect(() => {
      if (settled) return;
      if (queue.currentTrackId.value !== id) return settle();
      if (playback.duration.value <= 0) return;
      settle();
      playback.seekToSeconds(position);
    });
    scope.add(stop);
  }
}
