import { computed, effect, type ReadonlySignal } from "@preact/signals";
import { queueOrder, type PlayOrder } from "../playback/following";
import type { Queue } from "../queue";
import { followQueue, nextInOrder, previousInOrder, type Pick, type ShuffleOrder } from "./order";

export interface ShuffledPlayOrder {
  /** The shuffled order while `shuffle` is on, the queue's own while it is off. */
  readonly order: PlayOrder;
  dispose(): void;
}

/**
 * Follows the queue in a shuffled order while `shuffle` is on. Turning it off keeps the current
 * entry and goes on in queue order from there; turning it on again starts a new first round at
 * the current entry.
 */
export function shuffledPlayOrder(
  queue: Queue,
  shuffle: ReadonlySignal<boolean>,
  pick: Pick,
): ShuffledPlayOrder {
  const inQueueOrder = queueOrder(queue);
  // The identifiers change far less often than the entries, whose analysis changes them one by
  // one: the order follows only the identifiers.
  let ids: readonly string[] = [];
  const queuedIds = computed(() => {
    const tracks = queue.tracks.value;
    const same = tracks.length === ids.length && tracks.every((track, i) => track.id === ids[i]);
    return same ? ids : (ids = tracks.map((track) => track.id));
  });
  // Each change moves the order on from where it stood, so the rounds drawn stay drawn: what the
  // engine was told runs on next is what then comes.
  let kept: ShuffleOrder | null = null;
  // The entry last answered as the previous one: when it becomes current, the order goes back.
  let askedBack: string | null = null;
  const shuffled = computed(() => {
    if (!shuffle.value) return (kept = null);
    const current = queue.currentTrackId.value;
    kept = followQueue(kept, queuedIds.value, current, pick, current === askedBack);
    askedBack = null;
    return kept;
  });
  // Every change is followed as it comes, also while nothing reads the order (while the purr
  // sounds between songs, nothing runs on from a track), so no entry played goes unnoticed.
  const dispose = effect(() => void shuffled.value);

  const order: PlayOrder = (step) => {
    const now = shuffled.value;
    if (now === null) return inQueueOrder(step);
    const id = step === 1 ? nextInOrder(now) : (askedBack = previousInOrder(now));
    return id === null ? null : (queue.tracks.value.find((track) => track.id === id) ?? null);
  };
  return { order, dispose };
}
