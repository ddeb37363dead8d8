import { queue } from "../queue";
import { preferencesStore } from "../preferences";
import { shuffledPlayOrder } from "./play-order";

export { followQueue, nextInOrder, previousInOrder, shuffled } from "./order";
export type { Pick, ShuffleOrder } from "./order";
export { shuffledPlayOrder, type ShuffledPlayOrder } from "./play-order";

/** The page's order of play; it lives as long as the page. */
export const { order: playOrder } = shuffledPlayOrder(queue, preferencesStore.shuffle, (bound) =>
  Math.floor(Math.random() * bound),
);
