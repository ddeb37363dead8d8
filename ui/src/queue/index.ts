import { createQueue } from "./queue";

export { createQueue, pathTrack, type Queue } from "./queue";
export { fileTrackId, pathTrackId, type FileIdentity } from "./identifiers";
export { trackByline, trackTitle } from "./titles";
export type { CliAudioFile, DecodedAudio, NewTrack, Track, TrackStatus, TrackTags } from "./types";

/** The page's one queue; it lives as long as the window's page. */
export const queue = createQueue();

export const {
  tracks,
  currentTrackId,
  currentTrack,
  addTracks,
  addResolvedFiles,
  indexOfTrack,
  selectTrack,
  setTrackStatus,
  setTrackDecoded,
} = queue;
