import { computed, effect, signal, type ReadonlySignal } from "@preact/signals";
import type { Queue, Track } from "../queue";
import { createScope } from "../shared";
import { playBumperOnce } from "./bumper";
import { knownElementDuration, type MediaLike } from "./media";
import { guardAgainstStalls } from "./stall-guard";

/** From a selection to its play request. */
export const playDelayMs = 60;
/** Past this many seconds, "previous" restarts the track instead. */
const restartThreshold = 3;

export interface PlaybackDeps {
  queue: Queue;
  volume: ReadonlySignal<number>;
  purrBetweenSongs: ReadonlySignal<boolean>;
  /** The one media element; none where the page has no document. */
  element: MediaLike | null;
  createAudioContext(): AudioContext;
  /** A fresh element for one purr. */
  createBumper(): MediaLike;
  analyzeTrack(track: Track): void;
  /** The open-files flow, for play requests with nothing to play. */
  openIntoQueue(): Promise<void>;
  setTimer?(callback: () => void, ms: number): void;
}

export interface Playback {
  readonly playing: ReadonlySignal<boolean>;
  readonly position: ReadonlySignal<number>;
  readonly duration: ReadonlySignal<number>;
  readonly progress: ReadonlySignal<number>;
  readonly analyser: ReadonlySignal<AnalyserNode | null>;
  playSoon(delayMs?: number): void;
  togglePlay(): Promise<void>;
  selectAndPlay(id: string): void;
  playNext(): void;
  playPrevious(): void;
  pausePlayback(): void;
  stopPlayback(): void;
  seekToFraction(fraction: number): void;
  seekToSeconds(seconds: number): void;
  seekBy(seconds: number): void;
  playPurrBumper(): Promise<void>;
  ensureAudioGraph(): AnalyserNode | null;
  /** The audio context, made on first need; analysis decodes at its rate. */
  audioContext(): AudioContext;
  /** An analysis of the current entry finished: show its exact duration. */
  showDecodedDuration(duration: number): void;
  dispose(): void;
}

const ignore = () => {};

export function createPlayback(deps: PlaybackDeps): Playback {
  const { queue, element } = deps;
  const setTimer = deps.setTimer ?? ((callback, ms) => void setTimeout(callback, ms));
  const scope = createScope();

  const playing = signal(false);
  const position = signal(0);
  const duration = signal(0);
  const progress = computed(() => (duration.value > 0 ? position.value / duration.value : 0));
  const analyser = signal<AnalyserNode | null>(null);

  let context: AudioContext | null = null;
  let output: GainNode | null = null;
  let boundId: string | null = null;
  // Seek steps asked for before the element knew its duration; they run at its next metadata.
  let stepsAwaitingMetadata: (() => void)[] = [];
  // WebKit's element can fall silent for good when seeks pile up on a seek still under way, so a
  // seek made meanwhile only moves this target, which is applied once the running seek is done.
  let seekTarget: number | null = null;

  const decodedDuration = () => queue.currentTrack.peek()?.decoded?.duration ?? 0;
  const knownDuration = () => (element && knownElementDuration(element)) ?? decodedDuration();
  const currentTime = () => seekTarget ?? element?.currentTime ?? 0;

  function moveTo(seconds: number): void {
    if (!element) return;
    if (element.seeking) {
      seekTarget = seconds;
      return;
    }
    seekTarget = null;
    element.currentTime = seconds;
  }

  function audioContext(): AudioContext {
    return (context ??= deps.createAudioContext());
  }

  function ensureAudioGraph(): AnalyserNode | null {
    if (!element) return null;
    const audio = audioContext();
    if (!analyser.peek()) {
      const source = audio.createMediaElementSource(element as unknown as HTMLMediaElement);
      const node = audio.createAnalyser();
      node.fftSize = 2048;
      node.smoothingTimeConstant = 0.84;
      output = audio.createGain();
      source.connect(node);
      node.connect(output);
      output.connect(audio.destination);
      analyser.value = node;
    }
    return analyser.peek();
  }

  function bind(track: Track): void {
    if (!element) return;
    seekTarget = null;
    // A reload silences the old track without a "pause" event, so `playing` stays as it was.
    element.src = track.url;
    element.load();
    position.value = 0;
    duration.value = track.decoded?.duration ?? 0;
    deps.analyzeTrack(track);
  }

  function playSoon(delayMs: number = playDelayMs): void {
    setTimer(() => {
      ensureAudioGraph();
      context?.resume().catch(ignore);
      element?.play().catch(ignore);
    }, delayMs);
  }

  function selectAndPlay(id: string): void {
    const rebinds = queue.currentTrackId.peek() !== id;
    queue.selectTrack(id);
    // Playing an ended element starts it over by itself, but WebKit's element can stall at 0
    // when that restart follows the end of the stream; an explicit seek first avoids it.
    if (!rebinds && element?.ended) moveTo(0);
    playSoon(playDelayMs);
  }

  /** The entry `step` places away from the current one, wrapping round the queue. */
  function selectNeighbour(step: 1 | -1): void {
    const tracks = queue.tracks.peek();
    const id = queue.currentTrackId.peek();
    const index = id === null ? -1 : queue.indexOfTrack(id);
    if (tracks.length === 0 || index < 0) return;
    const next = tracks[(index + step + tracks.length) % tracks.length];
    if (next) selectAndPlay(next.id);
  }

  function seekStep(target: () => number): void {
    const step = () => {
      const seconds = Math.max(0, target());
      const known = knownDuration();
      moveTo(known !== 0 ? Math.min(known, seconds) : seconds);
    };
    if (element && knownElementDuration(element) !== null) step();
    else stepsAwaitingMetadata.push(step);
  }

  async function playPurrBumper(): Promise<void> {
    await playBumperOnce(deps.createBumper(), deps.volume.peek());
  }

  async function handleTrackEnd(): Promise<void> {
    const ended = queue.currentTrackId.peek();
    if (deps.purrBetweenSongs.peek() && queue.tracks.peek().length > 1) {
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
    scope.listen(element, "loadedmetadata", () => {
      showTime();
      const steps = stepsAwaitingMetadata;
      stepsAwaitingMetadata = [];
      for (const step of steps) step();
    });
    scope.listen(element, "seeked", () => {
      if (seekTarget !== null) moveTo(seekTarget);
    });
    // A running audio context renders silence for as long as it runs; while nothing plays it is
    // suspended, so a paused player costs next to nothing. Every play resumes it.
    scope.listen(element, "play", () => {
      playing.value = true;
      context?.resume().catch(ignore);
    });
    scope.listen(element, "pause", () => {
      playing.value = false;
      context?.suspend().catch(ignore);
    });
    scope.listen(element, "ended", () => void handleTrackEnd());
    guardAgainstStalls(element, scope, (seconds) => {
      const track = queue.currentTrack.peek();
      if (!track) return;
      // The same file again, going on from where it stood once its metadata is back.
      seekTarget = null;
      element.src = track.url;
      element.load();
      stepsAwaitingMetadata.push(() => moveTo(seconds));
      element.play().catch(ignore);
    });
    // WebKitGTK stops applying the element's volume once the element feeds the graph, so from
    // then on the graph's last node carries it and the element stays at full volume; setting
    // both could apply the volume twice on engines that do honour the element's.
    scope.add(
      effect(() => {
        const volume = deps.volume.value;
        if (analyser.value && output) {
          element.volume = 1;
          output.gain.value = volume;
        } else {
          element.volume = volume;
        }
      }),
    );
  }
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
    position,
    duration,
    progress,
    analyser,
    playSoon,
    async togglePlay() {
      if (!element || queue.currentTrack.peek() === null) {
        await deps.openIntoQueue().catch(ignore);
        return;
      }
      ensureAudioGraph();
      try {
        await audioContext().resume();
        if (element.paused) await element.play();
        else element.pause();
      } catch {
        // A track that cannot start stays paused; nothing is reported.
      }
    },
    selectAndPlay,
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
    audioContext,
    showDecodedDuration(decoded) {
      duration.value = decoded;
    },
    dispose: () => scope.dispose(),
  };
}
