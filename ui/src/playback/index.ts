import { analyseInBackground, createAnalysis } from "../analysis";
import { invoke } from "../bridge";
import { hostSourceOf, openIntoQueue } from "../opening";
import { queue } from "../queue";
import { preferencesStore } from "../preferences";
import type { Scope } from "../shared";
import { hostAnalyser } from "../visualizer";
import { HostMedia } from "./host-media";
import { followLoudness } from "./loudness";
import { createPlayback } from "./playback";

export type { PlayerAction } from "./actions";
export type { AnalyserReader, Playback } from "./playback";

/** The host's engine, as the page's one media element; none where the page has no host. */
export const media = globalThis.__QUORL_IPC__ ? new HostMedia() : null;

// Playback asks the analysis for its entries as soon as it exists, so the analysis is made first;
// it tells playback the decoded length of the current entry through `showDecoded`, which is
// pointed at playback once that exists. Until then a length has nowhere to go, and none can
// come: the analysis answers only after its first await.
let showDecoded: (duration: number) => void = () => {};
const analysis = createAnalysis({
  queue,
  onDecodedCurrent: (_, duration) => showDecoded(duration),
});

export const playback = createPlayback({
  queue,
  volume: preferencesStore.volume,
  purrBetweenSongs: preferencesStore.purrBetweenSongs,
  element: media,
  analyser: hostAnalyser,
  playPurr: async (volume) => void (await invoke("purr|play", { volume })),
  uploadedSourceOf: hostSourceOf,
  analyzeTrack: (track) => void analysis.analyzeTrack(track),
  openIntoQueue,
});
showDecoded = (duration) => playback.showDecodedDuration(duration);

/** Analyses the rest of the queue in the background until the scope ends. */
export function startBackgroundAnalysis(scope: Scope): void {
  analyseInBackground(queue, analysis, scope);
}

/** Keeps the engine's loudness mode on the preference until the scope ends. */
export function startEvenLoudness(scope: Scope): void {
  if (media) followLoudness(preferencesStore.evenLoudness, scope);
}
