import { signal, type Signal } from "@preact/signals";
import { queue, type Queue } from "../queue";
import { fileTracks } from "./entries";
import { isAcceptedAudioFile } from "./files";

/** True while files are dragged over the main view. */
export const dropActive = signal(false);

/** Queues the audio files among the dropped ones, in drop order. */
export function acceptDroppedFiles(files: ArrayLike<File>, target: Queue = queue): void {
  const accepted = Array.from(files).filter(isAcceptedAudioFile);
  target.addTracks(fileTracks(accepted, target));
}

export interface DragEventLike {
  preventDefault(): void;
  dataTransfer: { files: ArrayLike<File> } | null;
}

export interface DropHandlers {
  onDragOver(event: DragEventLike): void;
  onDragLeave(event: DragEventLike): void;
  onDrop(event: DragEventLike): void;
}

/**
 * Handlers for the drop zone. Drag-over must cancel the default on every
 * event, whatever is dragged, or the web view refuses the drop; the drop
 * itself is cancelled so that the web view does not navigate to the file.
 */
export function createDropHandlers(
  active: Signal<boolean> = dropActive,
  accept: (files: ArrayLike<File>) => void = acceptDroppedFiles,
): DropHandlers {
  return {
    onDragOver(event) {
      event.preventDefault();
      active.value = true;
    },
    onDragLeave() {
      active.value = false;
    },
    onDrop(event) {
      event.preventDefault();
      active.value = false;
      accept(event.dataTransfer?.files ?? []);
    },
  };
}
