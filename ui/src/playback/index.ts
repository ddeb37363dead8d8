import { createAnalysis } from "../analysis";
import { openIntoQueue } from "../opening";
import { queue } from "../queue";
import { preferencesStore } from "../preferences";
import { purrBumperPath } from "./bumper";
import type { MediaLike } from "./media";
import { createPlayback } from "./playback";

export { bumperVolume, purrBumperPath } from "./bumper";
export { knownElementDuration, releaseMedia, type MediaLike } from "./media";
export { createPlayback, playDelayMs, type Playback, type PlaybackDeps } from "./playback";

function createMediaElement(): HTMLAudioElement | null {
  if (typeof document === "undefined") return null;
  const element = document.createElement("audio");
  element.preload = "metadata";
  return element;
}

/** The page's one media element; the main view puts it in the document. */
export const mediaElement = createMediaElement();

// The web view's media element cannot play the page's own scheme, so the purr is
// fetched once and played from an object URL.
let purrUrl: Promise<string> | undefined;
function purrSource(): Promise<string> {
  purrUrl ??= fetch(purrBumperPath).then(async (response) => {
    if (!response.ok) throw new Error(`Could not read the purr: ${response.status}`);
    return URL.createObjectURL(await response.blob());
  });
  // A failed fetch is tried again at the next purr.
  purrUrl.catch(() => (purrUrl = undefined));
  return purrUrl;
}

async function createBumper(): Promise<MediaLike | null> {
  const src = await purrSource();
  const bumper = new Audio();
  bumper.preload = "auto";
  bumper.src = src;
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
  currentTrackId: () => queue.currentTrackId.peek(),
  onDecodedCurrent: playback.showDecodedDuration,
});

export const {
  playing,
  position,
  duration,
  progress,
  analyser,
  playSoon,
  togglePlay,
  selectAndPlay,
  playNext,
  playPrevious,
  pausePlayback,
  stopPlayback,
  seekToFraction,
  seekToSeconds,
  seekBy,
  playPurrBumper,
  ensureAudioGraph,
} = playback;
