import { describe, expect, test } from "vitest";
import {
  followQueue,
  nextInOrder,
  previousInOrder,
  shuffled,
  type Pick,
  type ShuffleOrder,
} from "./order";

/** Always the last choice: a shuffle leaves the order as it is and an entry joins at the end. */
const lastChoice: Pick = (bound) => bound - 1;

/** A seeded stand-in for chance (mulberry32), so a failing run can be run again. */
function seeded(seed: number): Pick {
  let state = seed >>> 0;
  return (bound) => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return Math.floor((((t ^ (t >>> 14)) >>> 0) / 4294967296) * bound);
  };
}

type Step = "next" | "prev" | { pick: string } | { add: string } | { drop: string };

/**
 * Plays a queue as playback does: each step makes an entry current, and the order follows the
 * queue and its current entry. Answers the entries that were current, in turn.
 */
function play(queue: string[], start: string, steps: Step[], pick: Pick = lastChoice): string[] {
  const ids = [...queue];
  let current = start;
  let order = followQueue(null, ids, current, pick);
  const played = [current];
  for (const step of steps) {
    if (!order) throw new Error("no order while an entry is current");
    if (step === "next" || step === "prev") {
      current = (step === "next" ? nextInOrder(order) : previousInOrder(order)) ?? current;
    } else if ("pick" in step) {
      current = step.pick;
    } else if ("add" in step) {
      ids.push(step.add);
    } else {
      ids.splice(ids.indexOf(step.drop), 1);
    }
    order = followQueue(order, ids, current, pick, step === "prev");
    if (step === "next" || step === "prev" || "pick" in step) played.push(current);
  }
  return played;
}

const nexts = (count: number): Step[] => Array.from({ length: count }, () => "next");

describe("the shuffled order", () => {
  test.each<{ name: string; queue: string[]; start: string; steps: Step[]; played: string[] }>([
    {
      name: "the first round opens at the current entry and visits each entry once",
      queue: ["a", "b", "c", "d"],
      start: "c",
      steps: nexts(3),
      played: ["c", "a", "b", "d"],
    },
    {
      name: "a new round does not open with the entry that ended the last",
      queue: ["a", "b", "c"],
      start: "a",
      steps: nexts(6),
      // Each new round here puts the entry that ended the last at its end.
      played: ["a", "b", "c", "a", "b", "c", "a"],
    },
    {
      name: "prev goes back along what was played; at its start there is nothing before",
      queue: ["a", "b", "c"],
      start: "a",
      steps: ["next", "next", "prev", "prev", "prev", "next"],
      played: ["a", "b", "c", "b", "a", "a", "b"],
    },
    {
      name: "prev goes back past a round's start into the round before, next comes back",
      queue: ["a", "b", "c"],
      start: "a",
      steps: ["next", "next", "next", "prev", "prev", "next", "next", "next"],
      played: ["a", "b", "c", "a", "c", "b", "c", "a", "b"],
    },
    {
      name: "an entry added joins the rest of the round",
      queue: ["a", "b", "c"],
      start: "a",
      steps: ["next", { add: "d" }, ...nexts(3)],
      played: ["a", "b", "c", "d", "a"],
    },
    {
      name: "an entry added on a round's last entry plays before the next round",
      queue: ["a", "b"],
      start: "a",
      steps: ["next", { add: "c" }, ...nexts(5)],
      played: ["a", "b", "c", "a", "b", "c", "a"],
    },
    {
      name: "an entry picked out of turn plays now and the round goes on without it",
      queue: ["a", "b", "c", "d"],
      start: "a",
      steps: [{ pick: "c" }, ...nexts(3)],
      played: ["a", "c", "b", "d", "a"],
    },
    {
      name: "an entry picked again after it played moves up, and prev goes back through it",
      queue: ["a", "b", "c", "d"],
      start: "a",
      steps: ["next", "next", { pick: "a" }, "next", "prev", "prev", "prev"],
      played: ["a", "b", "c", "a", "d", "a", "c", "b"],
    },
    {
      name: "the entry both before and after the current one: prev goes back to it",
      queue: ["a", "b"],
      start: "a",
      // Back at the first entry played, there is nothing before it.
      steps: ["next", "prev", "prev", "next"],
      played: ["a", "b", "a", "a", "b"],
    },
    {
      name: "an entry that leaves the queue leaves the order",
      queue: ["a", "b", "c"],
      start: "a",
      steps: [{ drop: "b" }, "next", "next"],
      played: ["a", "c", "a"],
    },
    {
      name: "a single entry follows itself",
      queue: ["solo"],
      start: "solo",
      steps: nexts(2),
      played: ["solo", "solo", "solo"],
    },
  ])("$name", ({ queue, start, steps, played }) => {
    expect(play(queue, start, steps)).toEqual(played);
  });

  test.each([2, 3, 5, 8])(
    "by chance, %i entries: every round holds each entry once, and rounds differ",
    (size) => {
      const queue = Array.from({ length: size }, (_, i) => `t${i}`);
      const rounds = 40;
      const played = play(queue, "t0", nexts(size * rounds - 1), seeded(size));
      const orders = new Set<string>();
      for (let r = 0; r < rounds; r++) {
        const round = played.slice(r * size, (r + 1) * size);
        expect([...round].sort()).toEqual(queue);
        if (r > 0) expect(round[0]).not.toBe(played[r * size - 1]);
        orders.add(round.join());
      }
      // Two entries have one order that may follow another; more have several.
      expect(orders.size).toBeGreaterThanOrEqual(size === 2 ? 1 : 3);
    },
  );

  test("what runs on next is known ahead and stays as it was told", () => {
    const pick = seeded(7);
    const ids = ["a", "b", "c", "d"];
    let order = followQueue(null, ids, "a", pick) as ShuffleOrder;
    for (let i = 0; i < 12; i++) {
      const told = nextInOrder(order);
      expect(told).not.toBeNull();
      // Asked again (the queue's entries changed, not its identifiers), the answer holds.
      order = followQueue(order, ids, order.round[order.at] ?? null, pick) as ShuffleOrder;
      expect(nextInOrder(order)).toBe(told);
      order = followQueue(order, ids, told, pick) as ShuffleOrder;
    }
  });

  test("there is no order without a current entry that is queued", () => {
    expect(followQueue(null, ["a"], null, lastChoice)).toBeNull();
    expect(followQueue(null, ["a"], "gone", lastChoice)).toBeNull();
  });

  test("shuffled draws every order of three entries", () => {
    const pick = seeded(1);
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) seen.add(shuffled(["a", "b", "c"], pick).join(""));
    expect([...seen].sort()).toEqual(["abc", "acb", "bac", "bca", "cab", "cba"]);
  });
});
