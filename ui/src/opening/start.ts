import { listen } from "../bridge";
import type { Queue } from "../queue";
import type { Scope } from "../shared";
import { acceptDroppedPaths, dropActive } from "./drop";
import { startHostDrops } from "./host-drops";
import { openAudioFiles, openFoldersIntoQueue } from "./open";
import { saveQueueAsPlaylist } from "./save-playlist";
import type { Uploads } from "./uploads";

const ignore = () => {};

/**
 * What the opening of files keeps running until the scope ends: drops the
 * host hands over, uploads that follow their entries out of the queue, and
 * the window menu's items for opening and saving.
 */
export function startOpening(scope: Scope, queue: Queue, uploads: Uploads): void {
  startHostDrops(scope, {
    active: dropActive,
    accept: (files) => acceptDroppedPaths(files, queue),
  });
  scope.add(uploads.follow(queue.tracks));
  scope.add(
    listen("menu-command", ({ payload }) => {
      const run = {
        "open-files": () => openAudioFiles(queue),
        "open-folder": () => openFoldersIntoQueue(queue),
        "save-playlist": () => saveQueueAsPlaylist(queue),
      }[payload.command];
      run().catch(ignore);
    }),
  );
}
