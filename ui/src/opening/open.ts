import type { NewTrack, Queue } from "../queue";
import { audioExtensions } from "../shared";
import { fileTracks, pathTracks } from "./entries";
import { pathsFromDialogAnswer, pickerAccept } from "./files";

/**
 * Shows the host's open dialog. Answers null when the dialog service cannot
 * be reached or fails, so that the caller can fall back to the web view's
 * picker; a cancelled dialog is an empty list, not a failure.
 */
export async function openWithNativeDialog(): Promise<NewTrack[] | null> {
  let answer: unknown;
  try {
    const dialog = await import("../bridge/dialog");
    answer = await dialog.open({
      filters: [{ name: "Audio", extensions: [...audioExtensions] }],
      multiple: true,
    });
  } catch {
    return null;
  }
  return pathTracks(pathsFromDialogAnswer(answer));
}

/**
 * The web view's own file picker. Its files have no path on the host, which
 * reads them as uploads (`Uploads.sourceOf`). A dismissed picker gives an empty list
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

/** The entries the user chose, for the caller to hand to `addTracks`. */
export async function openAudioFiles(
  target: Queue,
  pickFiles: (target: Queue) => Promise<NewTrack[]> = openWithFilePicker,
): Promise<NewTrack[]> {
  const chosen = await openWithNativeDialog();
  return chosen ?? pickFiles(target);
}

/** The open-files flow as the buttons run it: choose, then queue without playing. */
export async function openIntoQueue(target: Queue): Promise<void> {
  target.addTracks(await openAudioFiles(target));
}
