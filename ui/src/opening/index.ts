export { fileNameOf, isAcceptedAudioFile, pathsFromDialogAnswer, pickerAccept } from "./files";
export { fileTracks, pathTracks } from "./entries";
export { openAudioFiles, openIntoQueue, openWithFilePicker, openWithNativeDialog } from "./open";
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
export { startOpening } from "./start";
