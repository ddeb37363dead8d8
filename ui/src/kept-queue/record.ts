import type { Track } from "../queue";

/** The queue as it is kept between runs: only entries with a path can be found again. */
export interface KeptQueue {
  paths: string[];
  /** Index into `paths` of the entry that was current, or null. */
  current: number | null;
  /** Seconds into the current entry. */
  position: number;
}

/** More than anyone queues by hand; a longer list is not one this player wrote. */
export const maxKeptEntries = 10_000;
/** The longest path Linux takes. */
const maxPathLength = 4096;
/**
 * The most the kept queue's file may hold: its cap of entries at the longest path each, with
 * room for the layout around them. A larger file is not one this player wrote.
 */
export const maxKeptFileBytes = maxKeptEntries * (maxPathLength + 16) + 4096;

/**
 * The queue as it is kept. `previous` is what was kept last: while the queue's paths are the same
 * (an analysis landing changes only its entries' lengths), its list is answered again, so a long
 * queue is walked on each change but not copied.
 */
export function keptQueueOf(
  tracks: readonly Track[],
  currentId: string | null,
  position: number,
  previous?: KeptQueue | null,
): KeptQueue {
  const known = previous?.paths;
  let paths: string[] | null = null;
  let current = -1;
  let kept = 0;
  for (const track of tracks) {
    if (track.path === undefined) continue;
    if (kept === maxKeptEntries) break;
    if (track.id === currentId && current < 0) current = kept;
    if (paths === null && known?.[kept] !== track.path) paths = known?.slice(0, kept) ?? [];
    paths?.push(track.path);
    kept += 1;
  }
  if (paths === null) paths = known?.length === kept ? known : (known?.slice(0, kept) ?? []);
  return {
    paths,
    current: current < 0 ? null : current,
    position: current < 0 || !Number.isFinite(position) ? 0 : Math.max(0, position),
  };
}

function isKeptPath(value: unknown): value is string {
  return (
    typeof value === "string" &&
    value.length <= maxPathLength &&
    value.startsWith("/") &&
    !value.includes("\0")
  );
}

/**
 * The kept queue in a stored value, or null when the value is not one this player wrote: any
 * member of the wrong kind, too many entries, a path that is not absolute. Such a file is
 * ignored whole rather than half believed.
 */
export function parseKeptQueue(stored: unknown): KeptQueue | null {
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return null;
  const { paths, current, position } = stored as Record<string, unknown>;
  if (!Array.isArray(paths) || paths.length > maxKeptEntries || !paths.every(isKeptPath)) {
    return null;
  }
  const currentIsValid =
    current === null ||
    (Number.isInteger(current) && 0 <= (current as number) && (current as number) < paths.length);
  if (!currentIsValid) return null;
  if (typeof position !== "number" || !Number.isFinite(position) || position < 0) return null;
  return { paths, current: current as number | null, position };
}
