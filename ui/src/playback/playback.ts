import { batch, computed, effect, signal, untracked, type ReadonlySignal } from "@preact/signals";
import type { Queue, Track } from "../queue";
import { createScope } from "../shared";
import type { HostSource } from "../bridge";
import type { HostAnalyser } from "../visualizer";
import { bumperVolume } from "./bumper";
import { purrsBetween, queueOrder, type PlayOrder } from "./following";
import { AdvanceEvent, knownElementDuration, type MediaLike } from "./media";

/**
 * From a selection to its play request: a user moving through the list selects entries one after
 * another, and only the one they stop on is to start.
 */
export const playDelayMs = 60;
/** Past this many seconds, "previous" restarts the track instead. */
const restartThreshold = 3;

/** What the visualizer shows of the sound: the host's frames of what is heard. */
export type AnalyserReader = HostAnalyser;

export interface PlaybackDeps {
  queue: Queue;
  volume: ReadonlySignal<number>;
  purrBetweenSongs: ReadonlySignal<boolean>;
  /** The host's engine; none where the page has no host. */
  element: MediaLike | null;
  /** The frames of what is heard, published at the first play request. */
  analyser: AnalyserReader;
  /** Plays one purr at this volume over whatever plays; settles when it has ended or failed. */
  playPurr(volume: number): Promise<void>;
  /** Where the host reads an entry that has no path of its own. */
  uploadedSourceOf(track: Track): Promise<HostSource | null>;
  analyzeTrack(track: Track): void;
  /** The open-files flow, for play requests with nothing to play. */
  openIntoQueue(): Promise<void>;
  /** Which entry next and previous go to; the queue's own order unless given. */
  order?: PlayOrder;
  setTimer?(callback: () => void, ms: number): void;
}

export interface Playback {
  /** Asked to play: what a toggle, a removal and what is kept go by. */
  readonly playing: ReadonlySignal<boolean>;
  /** Asked to play and moving: what the view shows as playing; a stalled track shows paused. */
  readonly heard: ReadonlySignal<boolean>;
  readonly position: ReadonlySignal<number>;
  readonly duration: ReadonlySignal<number>;
  readonly progress: ReadonlySignal<number>;
  readonly analyser: ReadonlySignal<AnalyserReader | null>;
  playSoon(delayMs?: number): void;
  /** Asks for play at once: for a request that names what it plays, nothing is moving past. */
  playNow(): void;
  togglePlay(): Promise<void>;
  selectAndPlay(id: string): void;
  /**
   * Takes an entry out of the queue. Taking the current one goes on with the entry after it, as
   * an advance would, playing if it played; taking the last one leaves the engine empty.
   */
  removeEntry(id: string): void;
  playNext(): void;
  playPrevious(): void;
  pausePlayback(): void;
  stopPlayback(): void;
  seekToFraction(fraction: number): void;
  seekToSeconds(seconds: number): void;
  seekBy(seconds: number): void;
  playPurrBumper(): Promise<void>;
  ensureAudioGraph(): AnalyserReader | null;
  /** An analysis of the current entry finished: show its exact duration. */
  showDecodedDuration(duration: number): void;
  dispose(): void;
}

const ignore = () => {};

export function createPlayback(deps: PlaybackDeps): Playback {
  const { queue, element } = deps;
  const order = deps.order ?? queueOrder(queue);
  const setTimer = deps.setTimer ?? ((callback, ms) => void setTimeout(callback, ms));
  const scope = createScope();

  const playing = signal(false);
  const stalled = signal(false);
  const heard = computed(() => playing.value && !stalled.value);
  const position = signal(0);
  const duration = signal(0);
  const progress = computed(() => (duration.value > 0 ? position.value / duration.value : 0));
  const analyser = signal<AnalyserReader | null>(null);

  let boundId: string | null = null;
  // Whether the bound track's metadata has come: some files tell their length only once they play.
  let metadataLoaded = false;
  // Seek steps asked for before the metadata; they run when it comes.
  let stepsAwaitingMetadata: (() => void)[] = [];
  // The entry the media was last told runs on from the bound one, since it loaded or ran into
  // one; undefined while it has been told nothing.
  let announcedNext: string | null | undefined;
  // Announcements that wait for an upload's source: only the latest may land.
  let announcements = 0;
  // The entry the end of the bound one runs into without a gap: the next one, unless the purr is
  // to sound between them, which is a pause of its own.
  const follower = computed(() =>
    purrsBetween(deps.purrBetweenSongs.value, queue.tracks.value) ? null : order(1),
  );

  const decodedDuration = () => queue.currentTrack.peek()?.decoded?.duration ?? 0;
  const knownDuration = () => (element && knownElementDuration(element)) ?? decodedDuration();
  const currentTime = () => element?.currentTime ?? 0;

  function moveTo(seconds: number): void {
    if (element) element.currentTime = seconds;
  }

  function ensureAudioGraph(): AnalyserReader | null {
    if (!element) return null;
    if (!analyser.peek()) analyser.value = deps.analyser;
    return analyser.peek();
  }

  /** Tells the media what runs on from the bound entry, when that is not what it was told. */
  function announceNext(next: Track | null = follower.peek()): void {
    if (!element || (next?.id ?? null) === announcedNext) return;
    announcedNext = next?.id ?? null;
    const announcement = ++announcements;
    if (next === null) return element.setNext(null);
    if (next.path !== undefined)
      return element.setNext({ id: next.id, source: { path: next.path } });
    // Until the upload is there, the track ends as it would and the next one loads.
    element.setNext(null);
    void deps.uploadedSourceOf(next).then((source) => {
      if (source && announcement === announcements) element.setNext({ id: next.id, source });
    }, ignore);
  }

  /** A load forgets what was to run on from the track before. */
  function load(source: HostSource | null): void {
    element?.open(source);
    announcedNext = undefined;
    announceNext();
  }

  function bind(track: Track): void {
    if (!element) return;
    // A load silences the old track without a "pause" event, so `playing` stays as it was.
    metadataLoaded = false;
    if (track.path !== undefined) {
      load({ path: track.path });
    } else {
      load(null);
      void deps.uploadedSourceOf(track).then((source) => {
        if (source && boundId === track.id) load(source);
      }, ignore);
    }
    position.value = 0;
    duration.value = track.decoded?.duration ?? 0;
    deps.analyzeTrack(track);
  }

  function playNow(): void {
    ensureAudioGraph();
    element?.play().catch(ignore);
  }

  function playSoon(delayMs: number = playDelayMs): void {
    setTimer(playNow, delayMs);
  }

  function selectAndPlay(id: string): void {
    queue.selectTrack(id);
    playSoon(playDelayMs);
  }

  function removeEntry(id: string): void {
    const wasCurrent = queue.currentTrackId.peek() === id;
    const wasPlaying = playing.peek();
    // The current entry hands over to the one the order of play goes to next, as at its end.
    const next = wasCurrent ? untracked(() => order(1)) : null;
    let removed = false;
    batch(() => {
      removed = queue.removeTrack(id);
      if (removed && next && next.id !== id) queue.selectTrack(next.id);
    });
    if (!removed || !wasCurrent) return;
    if (queue.currentTrackId.peek() === null) {
      // Nothing is left to bind, so the engine lets go of the file here; a later entry for the
      // same file then binds afresh.
      element?.pause();
      element?.open(null);
      boundId = null;
      position.value = 0;
      duration.value = 0;
    } else if (wasPlaying) {
      playSoon();
    }
  }

  /** The entry `step` places away from the current one in the order of play. */
  function selectNeighbour(step: 1 | -1): void {
    const next = untracked(() => order(step));
    if (next) selectAndPlay(next.id);
  }

  function seekStep(target: () => number): void {
    const step = () => {
      const seconds = Math.max(0, target());
      const known = knownDuration();
      moveTo(known !== 0 ? Math.min(known, seconds) : seconds);
    };
    if (element && (metadataLoaded || knownElementDuration(element) !== null)) step();
    else stepsAwaitingMetadata.push(step);
  }

  async function playPurrBumper(): Promise<void> {
    await deps.playPurr(bumperVolume(deps.volume.peek())).catch(ignore);
  }

  async function handleTrackEnd(): Promise<void> {
    const ended = queue.currentTrackId.peek();
    if (purrsBetween(deps.purrBetweenSongs.peek(), queue.tracks.peek())) {
      await playPurrBumper();
      // A track the user picked while the purr played stands.
      if (queue.currentTrackId.peek() !== ended) return;
    }
    selectNeighbour(1);
  }

  if (element) {
    const showTime = () => {
      position.value = element.currentTime;
      duration.value = knownDuration();
    };
    scope.listen(element, "timeupdate", showTime);
    scope.listen(element, "durationchange", showTime);
    scope.listen(element, "seeking", showTime);
    scope.listen(element, "seeked", showTime);
    const metadataCame = () => {
      metadataLoaded = true;
      showTime();
      const steps = stepsAwaitingMetadata;
      stepsAwaitingMetadata = [];
      for (const step of steps) step();
    };
    scope.listen(element, "loadedmetadata", metadataCame);
    // The media ran on into the entry it was told: that entry becomes current as at any advance,
    // already playing, so it is not loaded again.
    scope.listen(element, "advance", (event) => {
      if (!(event instanceof AdvanceEvent)) return;
      const track = queue.tracks.peek().find((candidate) => candidate.id === event.id);
      if (!track) return;
      boundId = track.id;
      announcedNext = undefined;
      queue.selectTrack(track.id);
      deps.analyzeTrack(track);
      announceNext();
      metadataCame();
    });
    scope.listen(element, "play", () => (playing.value = true));
    scope.listen(element, "pause", () => (playing.value = false));
    // A stall leaves what was asked as it was: a key that toggles still pauses a stalled track.
    for (const type of ["waiting", "playing", "play", "pause", "emptied"]) {
      scope.listen(element, type, () => (stalled.value = element.stalled));
    }
    scope.listen(element, "ended", () => void handleTrackEnd());
    // A file the engine cannot play shows as failed; the queue stays where it is.
    scope.listen(element, "error", () => {
      playing.value = false;
      const id = boundId;
      if (id !== null) queue.setTrackStatus(id, "error");
    });
    scope.add(
      effect(() => {
        element.volume = deps.volume.value;
      }),
    );
  }
  scope.add(effect(() => announceNext(follower.value)));
  scope.add(
    effect(() => {
      const id = queue.currentTrackId.value;
      if (id === null || id === boundId) return;
      const track = queue.currentTrack.peek();
      if (!track) return;
      boundId = id;
      bind(track);
    }),
  );

  return {
    playing,
    heard,
    position,
    duration,
    progress,
    analyser,
    playSoon,
    playNow,
    async togglePlay() {
      if (!element || queue.currentTrack.peek() === null) {
        await deps.openIntoQueue().catch(ignore);
        return;
      }
      ensureAudioGraph();
      try {
        if (element.paused) await element.play();
        else element.pause();
      } catch {
        // A track that cannot start stays paused; nothing is reported.
      }
    },
    selectAndPlay,
    removeEntry,
    playNext: () => selectNeighbour(1),
    playPrevious() {
      if (queue.currentTrack.peek() === null) return;
      if (currentTime() > restartThreshold) moveTo(0);
      else selectNeighbour(-1);
    },
    pausePlayback: () => element?.pause(),
    stopPlayback() {
      element?.pause();
      moveTo(0);
    },
    seekToFraction: (fraction) => moveTo(fraction * knownDuration()),
    seekToSeconds: (seconds) => seekStep(() => seconds),
    seekBy: (seconds) => seekStep(() => currentTime() + seconds),
    playPurrBumper,
    ensureAudioGraph,
    showDecodedDuration(decoded) {
      duration.value = decoded;
    },
    dispose: () => scope.dispose(),
  };
}
