import { expect, test } from "vitest";
import { overscanRows, rowWindow } from "./windowing";

test.each([
  ["an empty list", 0, 56, 0, 600, { first: 0, end: 0 }],
  ["a short list, all of it", 3, 56, 0, 600, { first: 0, end: 3 }],
  ["the top of a long list", 10_000, 56, 0, 560, { first: 0, end: 11 + overscanRows }],
  [
    "the middle of a long list",
    10_000,
    56,
    56 * 5000 + 20,
    560,
    { first: 5000 - overscanRows, end: 5011 + overscanRows },
  ],
  ["its end", 10_000, 56, 56 * 10_000 - 560, 560, { first: 9989 - overscanRows, end: 10_000 }],
  [
    "a list that became shorter than where it was scrolled",
    100,
    56,
    56 * 500,
    560,
    { first: 83, end: 100 },
  ],
  ["rows not measured yet", 10, 0, 0, 560, { first: 0, end: 0 }],
  [
    "a negative scroll (an overscroll bounce)",
    100,
    56,
    -30,
    112,
    { first: 0, end: 3 + overscanRows },
  ],
])("%s", (_, count, pitch, top, height, expected) => {
  expect(rowWindow(count, pitch, top, height)).toEqual(expected);
});

test("scrolling within a row draws the same rows", () => {
  const start = rowWindow(10_000, 56, 56 * 300, 560);
  for (let offset = 0; offset < 56; offset += 7) {
    expect(rowWindow(10_000, 56, 56 * 300 + offset, 560)).toEqual(start);
  }
});
