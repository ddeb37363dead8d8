import type { Queue } from "../queue";
import type { Scope } from "../shared";
import { acceptDroppedPaths, dropActive } from "./drop";
import { startHostDrops } from "./host-drops";
import type { Uploads } from "./uploads";

/**
 * What the opening of files keeps running until the scope ends: drops the
 * host hands over, and uploads that follow their entries out of the queue.
 */
export function startOpening(scope: Scope, queue: Queue, uploads: Uploads): void {
  startHostDrops(scope, {
    active: dropActive,
    accept: (files) => acceptDroppedPaths(files, queue),
  });
  scope.add(uploads.follow(queue.tracks));
}
