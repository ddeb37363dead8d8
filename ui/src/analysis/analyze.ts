import { batch } from "@preact/signals";
import type { HostSource } from "../bridge";
import type { DecodedAudio, Queue, Track } from "../queue";
import { decodeOnHost } from "./decode";
import { knownOnHost, knownBatch } from "./known";

/** How long an outcome of the background analysis waits, at most, to land with others. */
export const backgroundLandingMs = 1000;

export interface AnalysisDeps {
  queue: Pick<
    Queue,
    "tracks" | "currentTrackId" | "setTrackStatus" | "setTrackDecoded" | "setTracksDecoded"
  >;
  /** Called with the decoded duration when the analysed entry is still current. */
  onDecodedCurrent?(trackId: string, duration: number): void;
  /** How the host reads the entry's file; null when it cannot. */
  sourceOf(track: Track): Promise<HostSource | null>;
  decode?(source: HostSource, background: boolean): Promise<DecodedAudio>;
  /** The analyses the host kept of the files at these paths, in order; null where it has none. */
  known?(paths: readonly string[]): Promise<(DecodedAudio | null)[]>;
}

export interface Analysis {
  /**
   * Analyses an entry once for someone waiting on it: it shows "loading" meanwhile, and its
   * outcome lands in the queue at once, never as a failure.
   */
  analyzeTrack(track: Track): Promise<void>;
  /**
   * Analyses an entry nobody waits for yet. It shows no "loading", and its outcome lands together
   * with the others of the next moment, in one change of the queue: every change redraws the
   * window, which costs far more than a short file's analysis. Settles when the host has answered.
   */
  analyzeInBackground(track: Track): Promise<void>;
  /**
   * Takes the analyses the host kept from earlier runs for these entries, without decoding
   * anything: each batch of them lands in one change of the queue. Settles once all have been
   * asked about; entries the host knows nothing of stay as they were.
   */
  recallKnown(tracks: readonly Track[]): Promise<void>;
}

/** An analysis's outcome: null when it failed. */
type Outcome = DecodedAudio | null;

export function createAnalysis({
  queue,
  onDecodedCurrent,
  sourceOf,
  decode = decodeOnHost,
  known = knownOnHost,
}: AnalysisDeps): Analysis {
  // Decodes under way by entry, so that an entry picked while the background analyses it is
  // decoded once (on at the background's priority, which cannot be raised again).
  const running = new Map<string, Promise<Outcome>>();
  // Outcomes of the background waiting to land.
  const landing = new Map<string, Outcome>();
  let landingTimer: ReturnType<typeof setTimeout> | null = null;

  // The queue holds the entry's latest state; the caller's copy may be older.
  const latest = (track: Track) =>
    queue.tracks.peek().find((candidate) => candidate.id === track.id) ?? track;

  function decodeOnce(entry: Track, background: boolean): Promise<Outcome> {
    const known = running.get(entry.id);
    if (known) return known;
    const outcome = (async () => {
      const source = await sourceOf(entry);
      if (!source) throw new Error(`the host cannot read ${entry.name}`);
      return decode(source, background);
    })()
      .catch(() => null)
      .finally(() => running.delete(entry.id));
    running.set(entry.id, outcome);
    return outcome;
  }

  function land(id: string, outcome: Outcome): void {
    // One that came meanwhile from the kept analyses stands: "ready" is final, and landing the
    // same again would redraw the window for nothing.
    if (queue.tracks.peek().find((track) => track.id === id)?.decoded) return;
    if (!outcome) {
      // The queue shows "err"; selecting the entry again tries once more.
      queue.setTrackStatus(id, "error");
      return;
    }
    queue.setTrackDecoded(id, outcome);
    if (queue.currentTrackId.peek() === id) onDecodedCurrent?.(id, outcome.duration);
  }

  function landWaiting(): void {
    landingTimer = null;
    // An entry picked meanwhile has landed, or will land, its own outcome. Only the landing
    // entries are collected: a set of every idle entry of a long queue, each second of its
    // analysis, is garbage the page's heap grows by.
    const idle = new Set<string>();
    for (const track of queue.tracks.peek()) {
      if (track.status === "idle" && landing.has(track.id)) idle.add(track.id);
    }
    const outcomes = [...landing];
    landing.clear();
    const decoded = new Map<string, DecodedAudio>();
    const current = queue.currentTrackId.peek();
    batch(() => {
      for (const [id, outcome] of outcomes) {
        if (!idle.has(id)) continue;
        // The queue shows "err"; selecting the entry again tries once more.
        if (outcome) decoded.set(id, outcome);
        else queue.setTrackStatus(id, "error");
      }
      queue.setTracksDecoded(decoded);
      const landed = current === null ? undefined : decoded.get(current);
      if (current !== null && landed) onDecodedCurrent?.(current, landed.duration);
    });
  }

  async function recallBatch(entries: readonly Track[]): Promise<void> {
    const paths = entries.map((entry) => entry.path as string);
    const answers = await known(paths).catch(() => []);
    const outcomes = new Map<string, DecodedAudio>();
    answers.forEach((decoded, index) => {
      const entry = entries[index];
      if (decoded && entry) outcomes.set(entry.id, decoded);
    });
    // Only entries still without an analysis: one that came meanwhile is as good and may be newer.
    for (const track of queue.tracks.peek()) {
      if (track.decoded && outcomes.has(track.id)) outcomes.delete(track.id);
    }
    const current = queue.currentTrackId.peek();
    batch(() => {
      queue.setTracksDecoded(outcomes);
      const decoded = current === null ? undefined : outcomes.get(current);
      if (current !== null && decoded) onDecodedCurrent?.(current, decoded.duration);
    });
  }

  return {
    async recallKnown(tracks) {
      const withPaths = tracks.filter((track) => track.path !== undefined);
      for (let start = 0; start < withPaths.length; start += knownBatch) {
        await recallBatch(withPaths.slice(start, start + knownBatch));
      }
    },

    async analyzeTrack(track) {
      const entry = latest(track);
      if (entry.decoded || entry.status === "loading") return;
      const waiting = landing.get(entry.id);
      landing.delete(entry.id);
      if (waiting) {
        land(entry.id, waiting);
        return;
      }
      queue.setTrackStatus(entry.id, "loading");
      land(entry.id, await decodeOnce(entry, false));
    },

    async analyzeInBackground(track) {
      const entry = latest(track);
      if (entry.decoded || entry.status !== "idle") return;
      landing.set(entry.id, await decodeOnce(entry, true));
      landingTimer ??= setTimeout(landWaiting, backgroundLandingMs);
    },
  };
}
