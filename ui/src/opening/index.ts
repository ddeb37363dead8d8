export { fileNameOf, isAcceptedAudioFile, pathsFromDialogAnswer, pickerAccept } from "./files";
export { fileTracks, pathTracks } from "./entries";
export { openAudioFiles, openIntoQueue, openWithFilePicker, openWithNativeDialog } from "./open";
export {
  acceptDroppedFiles,
  createDropHandlers,
  dropActive,
  type DragEventLike,
  type DropHandlers,
} from "./drop";
