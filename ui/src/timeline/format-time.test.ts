import { describe, expect, test } from "vitest";
import { formatTime } from "./format-time";

describe("formatTime", () => {
  test.each([
    [0, "0:00"],
    [5.7, "0:05"],
    [59.999, "0:59"],
    [60, "1:00"],
    [754.2, "12:34"],
    [3725, "62:05"],
    [-1, "0:00"],
    [Number.NaN, "0:00"],
    [Number.POSITIVE_INFINITY, "0:00"],
  ])("%s seconds read %s", (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });
});
