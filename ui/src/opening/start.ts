import { listen } from "../bridge";
import { queue } from "../queue";
import type { Scope } from "../shared";
import { startHostDrops } from "./host-drops";
import { openAudioFiles, openFoldersIntoQueue } from "./open";
import { saveQueueAsPlaylist } from "./save-playlist";
import { pageUploads } from "./uploads";

const ignore = () => {};

/**
 * What the opening of files keeps running until the scope ends: drops the
 * host hands over, uploads that follow their entries out of the queue, and
 * the window menu's items for opening and saving.
 */
export function startOpening(scope: Scope): void {
  startHostDrops(scope);
  scope.add(pageUploads.follow(queue.tracks));
  scope.add(
    listen("menu-command", ({ payload }) => {
      const run = {
        "open-files": () => openAudioFiles(),
        "open-folder": () => openFoldersIntoQueue(),
        "save-playlist": () => saveQueueAsPlaylist(),
      }[payload.command];
      run().catch(ignore);
    }),
  );
}
