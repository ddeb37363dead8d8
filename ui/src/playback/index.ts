export type { PlayerAction } from "./actions";
export { HostMedia } from "./host-media";
export { followLoudness } from "./loudness";
export type { MediaLike } from "./media";
export { createPlayback, type AnalyserReader, type Playback, type PlaybackDeps } from "./playback";
