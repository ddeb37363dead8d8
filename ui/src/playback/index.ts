import { createAnalysis } from "../analysis";
import { pageMediaUrl } from "../bridge";
import { openIntoQueue } from "../opening";
import { queue } from "../queue";
import { preferencesStore } from "../preferences";
import { purrBumperPath } from "./bumper";
import type { MediaLike } from "./media";
import { createPlayback } from "./playback";

export type { Playback } from "./playback";

function createMediaElement(): HTMLAudioElement | null {
  if (typeof document === "undefined") return null;
  const element = document.createElement("audio");
  element.preload = "metadata";
  // Files come from the loopback server, another origin than the page's. Fetched without CORS
  // they would taint the element, and the audio graph would pass on nothing but silence.
  element.crossOrigin = "anonymous";
  return element;
}

/** The page's one media element; the main view puts it in the document. */
export const mediaElement = createMediaElement();

function createBumper(): MediaLike {
  const bumper = new Audio(pageMediaUrl(purrBumperPath));
  bumper.preload = "auto";
  return bumper;
}

export const playback = createPlayback({
  queue,
  volume: preferencesStore.volume,
  purrBetweenSongs: preferencesStore.purrBetweenSongs,
  element: mediaElement,
  createAudioContext: () => new AudioContext(),
  createBumper,
  analyzeTrack: (track) => void analysis.analyzeTrack(track),
  openIntoQueue,
});

const analysis = createAnalysis({
  queue,
  audioContext: playback.audioContext,
  onDecodedCurrent: (_, duration) => playback.showDecodedDuration(duration),
});
