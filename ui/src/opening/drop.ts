import { signal, type Signal } from "@preact/signals";
import type { Queue } from "../queue";
import { queueChosenPaths } from "./chosen";
import { fileTracks } from "./entries";
import { fileNameOf, isAcceptedAudioFile } from "./files";
import type { ListAudioFiles } from "./listing";

/** True while files are dragged over the main view. */
export const dropActive = signal(false);

/** Queues the audio files among the dropped ones, in drop order. */
export function acceptDroppedFiles(files: ArrayLike<File>, target: Queue): void {
  const accepted = Array.from(files).filter(isAcceptedAudioFile);
  target.addTracks(fileTracks(accepted, target));
}

/** A file dropped on the window as the host hands it over: its path, and its media type. */
export interface DroppedPath {
  path: string;
  type: string;
}

/**
 * Queues the audio files among those dropped with their paths, in drop
 * order, as entries like the native dialog's: the host reads them in place.
 * What the drop filter does not take goes to the host, which adds the audio
 * in the folders and playlists among it as it finds them.
 */
export function acceptDroppedPaths(
  files: readonly DroppedPath[],
  target: Queue,
  list?: ListAudioFiles,
): Promise<void> {
  const types = new Map(files.map(({ path, type }) => [path, type]));
  const accepted = (path: string) =>
    isAcceptedAudioFile({ name: fileNameOf(path), type: types.get(path) ?? "" });
  return queueChosenPaths(
    files.map(({ path }) => path),
    accepted,
    target,
    list,
  );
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
  active: Signal<boolean>,
  accept: (files: ArrayLike<File>) => void,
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
