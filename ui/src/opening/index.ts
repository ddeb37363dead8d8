export { fileNameOf, isAcceptedAudioFile, pathsFromDialogAnswer, pickerAccept } from "./files";
export { fileTracks, pathTracks } from "./entries";
export {
  openAudioFiles,
  openFoldersIntoQueue,
  openIntoQueue,
  openWithFilePicker,
  openWithNativeDialog,
} from "./open";
export { listAudioFiles, nothingLeftOut, type ListAudioFiles, type ListingEnd } from "./listing";
export { noticeOf, openingNotice, tellLeftOut } from "./notice";
export {
  acceptDroppedFiles,
  acceptDroppedPaths,
  createDropHandlers,
  dropActive,
  type DragEventLike,
  type DroppedPath,
  type DropHandlers,
} from "./drop";
export { createUploads, type Uploads } from "./uploads";
export { playlistItems, saveQueueAsPlaylist } from "./save-playlist";
export { startOpening } from "./start";
