import { signal } from "@preact/signals";
import { listingFileLimit } from "../bridge";
import type { ListingEnd } from "./listing";

/**
 * What the latest request to add files left out, for the main view to show
 * until it is dismissed or the next request replaces it; null when nothing
 * was left out.
 */
export const openingNotice = signal<string | null>(null);

const count = (n: number, one: string, many: string) =>
  `${n.toLocaleString("en-US")} ${n === 1 ? one : many}`;

/** One message for all a request left out, or null. */
export function noticeOf({ skipped, capped, problems }: ListingEnd, limit: number): string | null {
  const parts: string[] = [];
  if (capped) {
    parts.push(
      `Only the first ${count(limit, "file", "files")} were added; the rest were left out.`,
    );
  }
  if (skipped > 0) {
    parts.push(
      `${count(skipped, "entry was", "entries were")} skipped: outside the folders the player ` +
        "may read, missing or not audio.",
    );
  }
  for (const problem of problems) parts.push(`Not read: ${problem}`);
  return parts.length > 0 ? parts.join(" ") : null;
}

/** Shows what the latest request left out, or clears the notice when it left out nothing. */
export function tellLeftOut(end: ListingEnd): void {
  openingNotice.value = noticeOf(end, listingFileLimit);
}
