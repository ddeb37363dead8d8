export { followQueue, nextInOrder, previousInOrder, shuffled } from "./order";
export type { Pick, ShuffleOrder } from "./order";
export { shuffledPlayOrder, type ShuffledPlayOrder } from "./play-order";
