export { actionForControl, isMediaControl, type MediaControl } from "./controls";
export { createTrackPaths, reportedTrack, type NowPlaying } from "./report";
export { startMediaControls, type MediaControlsDeps } from "./start";
