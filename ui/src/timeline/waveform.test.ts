import { describe, expect, test } from "vitest";
import { barHeightPercent, clickFraction, isPlayed, placeholderPeaks } from "./waveform";

describe("the waveform row", () => {
  test("progress 0.5 lights bars 0 to 47 of 96; 0 none, 1 all, beyond clamped", () => {
    const lit = (p: number) => placeholderPeaks.filter((_, i) => isPlayed(i, 96, p)).length;
    expect(isPlayed(47, 96, 0.5)).toBe(true);
    expect(isPlayed(48, 96, 0.5)).toBe(false);
    expect([lit(0), lit(0.5), lit(1), lit(-2), lit(7)]).toEqual([0, 48, 96, 0, 96]);
  });

  test.each([
    [0.04, 6],
    [0.06, 6],
    [0.5, 50],
    [1, 100],
    [3, 100],
  ])("a peak of %d stands %d %% high", (peak, percent) => {
    expect(barHeightPercent(peak)).toBeCloseTo(percent, 10);
  });

  test.each([
    { x: 100, left: 100, width: 400, fraction: 0 },
    { x: 500, left: 100, width: 400, fraction: 1 },
    { x: 300, left: 100, width: 400, fraction: 0.5 },
    { x: 20, left: 100, width: 400, fraction: 0 },
    { x: 900, left: 100, width: 400, fraction: 1 },
    { x: 300, left: 100, width: 0, fraction: null },
  ])(
    "a click at $x on a row from $left, $width wide: $fraction",
    ({ x, left, width, fraction }) => {
      expect(clickFraction(x, left, width)).toBe(fraction);
    },
  );

  test("the placeholder rolls gently between 0.07 and 0.17", () => {
    expect(placeholderPeaks).toHaveLength(96);
    expect(placeholderPeaks[0]).toBe(0.12);
    expect(placeholderPeaks[1]).toBeCloseTo(0.12 + Math.sin(0.45) * 0.05, 12);
    expect(Math.min(...placeholderPeaks)).toBeGreaterThanOrEqual(0.07);
    expect(Math.max(...placeholderPeaks)).toBeLessThanOrEqual(0.17);
  });
});
