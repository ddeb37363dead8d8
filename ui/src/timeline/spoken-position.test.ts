import { describe, expect, test } from "vitest";
import { nextSpoken, positionText, spokenIntervalMs, type Spoken } from "./spoken-position";

describe("what the seek bar tells assistive technology", () => {
  const told: Spoken = { position: 20, duration: 200, at: 1_000 };

  test.each([
    { why: "nothing told yet", last: null, position: 20, duration: 200, now: 1_000, tells: true },
    {
      why: "playing on for a second",
      last: told,
      position: 21,
      duration: 200,
      now: 2_000,
      tells: false,
    },
    {
      why: "playing on for just under the interval",
      last: told,
      position: 29.9,
      duration: 200,
      now: 1_000 + spokenIntervalMs - 100,
      tells: false,
    },
    {
      why: "playing on for the interval",
      last: told,
      position: 30,
      duration: 200,
      now: 1_000 + spokenIntervalMs,
      tells: true,
    },
    {
      why: "a seek forward by 5 s",
      last: told,
      position: 25.1,
      duration: 200,
      now: 1_100,
      tells: true,
    },
    {
      why: "a seek back by 5 s",
      last: told,
      position: 15.5,
      duration: 200,
      now: 1_500,
      tells: true,
    },
    { why: "a seek to the start", last: told, position: 0, duration: 200, now: 1_000, tells: true },
    {
      why: "a new track's length",
      last: told,
      position: 20,
      duration: 180,
      now: 1_200,
      tells: true,
    },
  ])("$why: tells anew $tells", ({ last, position, duration, now, tells }) => {
    const next = nextSpoken(last, position, duration, true, now);
    expect(next).toEqual(tells ? { position, duration, at: now } : last);
  });

  test("a position that has not moved keeps what was told, however long it stays", () => {
    expect(nextSpoken(told, 20, 200, false, 1_000 + 10 * spokenIntervalMs)).toBe(told);
  });

  test("while paused any move is a seek, told at once, however long the pause was", () => {
    const later = 1_000 + 3_000;
    expect(nextSpoken(told, 23, 200, false, later)).toEqual({
      position: 23,
      duration: 200,
      at: later,
    });
    expect(nextSpoken(told, 20.5, 200, false, 1_100)).toEqual({
      position: 20.5,
      duration: 200,
      at: 1_100,
    });
  });

  test("an hour of progress, a tick every quarter second, is told once every 10 s", () => {
    let last: Spoken | null = null;
    let tellings = 0;
    for (let ms = 0; ms <= 3_600_000; ms += 250) {
      const next = nextSpoken(last, ms / 1000, 4_000, true, ms);
      if (next !== last) tellings++;
      last = next;
    }
    expect(tellings).toBe(3_600_000 / spokenIntervalMs + 1);
  });

  test.each([
    { position: 83, duration: 296, text: "1:23 of 4:56" },
    { position: 0, duration: 0, text: "0:00 of 0:00" },
    { position: 3725.9, duration: 3726, text: "62:05 of 62:06" },
  ])("$position of $duration reads $text", ({ position, duration, text }) => {
    expect(positionText(position, duration)).toBe(text);
  });
});
