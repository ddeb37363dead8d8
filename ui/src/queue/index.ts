export { createQueue, pathTrack, type Queue } from "./queue";
export { fileTrackId, pathTrackId, type FileIdentity } from "./identifiers";
export { trackByline, trackTitle } from "./titles";
export type { CliAudioFile, DecodedAudio, NewTrack, Track, TrackStatus, TrackTags } from "./types";
