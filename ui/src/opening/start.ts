import { queue } from "../queue";
import type { Scope } from "../shared";
import { startHostDrops } from "./host-drops";
import { pageUploads } from "./uploads";

/**
 * What the opening of files keeps running until the scope ends: drops the
 * host hands over, and uploads that follow their entries out of the queue.
 */
export function startOpening(scope: Scope): void {
  startHostDrops(scope);
  scope.add(pageUploads.follow(queue.tracks));
}
