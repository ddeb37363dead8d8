import { playlistExtensions } from "../bridge";
import type { NewTrack, Queue } from "../queue";
import { audioExtensions } from "../shared";
import { queueChosenPaths } from "./chosen";
import { fileTracks } from "./entries";
import { hasAudioExtension, pathsFromDialogAnswer, pickerAccept } from "./files";
import type { ListAudioFiles } from "./listing";

/**
 * Shows the host's open dialog, for audio files and playlists or, with
 * `folders`, for folders, and answers the chosen paths. Answers null when the
 * dialog service cannot be reached or fails, so that the caller can fall back
 * to the web view's picker; a cancelled dialog is an empty list, not a failure.
 */
export async function openWithNativeDialog(folders = false): Promise<string[] | null> {
  let answer: unknown;
  try {
    const dialog = await import("../bridge/dialog");
    answer = await (folders
      ? dialog.openFolders()
      : dialog.open({
          filters: [
            {
              name: "Audio and playlists",
              extensions: [...audioExtensions, ...playlistExtensions],
            },
          ],
          multiple: true,
        }));
  } catch {
    return null;
  }
  return pathsFromDialogAnswer(answer);
}

/**
 * The web view's own file picker. Its files have no path on the host, which
 * reads them as uploads (`hostSourceOf`). A dismissed picker gives an empty list
 * where the platform reports the dismissal, and never settles where it
 * does not; either way nothing is added.
 */
export function openWithFilePicker(target: Queue): Promise<NewTrack[]> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.accept = pickerAccept;
    input.hidden = true;
    const finish = (entries: NewTrack[]) => {
      input.remove();
      resolve(entries);
    };
    input.addEventListener(
      "change",
      () => finish(fileTracks(Array.from(input.files ?? []), target)),
      { once: true },
    );
    input.addEventListener("cancel", () => finish([]), { once: true });
    // Kept in the document while open: some engines drop the change event of
    // a detached input once it has been collected.
    document.body.append(input);
    input.click();
  });
}

/**
 * The open-files flow as the buttons run it: choose, then queue without
 * playing; the audio in chosen playlists follows as the host reads them.
 */
export async function openAudioFiles(
  target: Queue,
  pickFiles: (target: Queue) => Promise<NewTrack[]> = openWithFilePicker,
  list?: ListAudioFiles,
): Promise<void> {
  const chosen = await openWithNativeDialog();
  if (chosen === null) {
    target.addTracks(await pickFiles(target));
    return;
  }
  await queueChosenPaths(chosen, hasAudioExtension, target, list);
}

/**
 * The open-folder flow: the audio files below the chosen folders are queued
 * as the host finds them. The web view's picker cannot choose folders, so
 * without the native dialog nothing happens.
 */
export async function openFoldersIntoQueue(target: Queue, list?: ListAudioFiles): Promise<void> {
  const chosen = await openWithNativeDialog(true);
  if (chosen) await queueChosenPaths(chosen, () => false, target, list);
}

/** The open-files flow as the buttons run it: choose, then queue without playing. */
export const openIntoQueue = (target: Queue): Promise<void> => openAudioFiles(target);
