import { h } from "preact";
import { renderToString } from "preact-render-to-string";
import { describe, expect, test } from "vitest";
import { Timeline } from "./Timeline";

// The bars as the markup draws them: each one's height in percent and whether it is played.
function barsOf(peaks: ArrayLike<number>): { height: number; played: boolean }[] {
  const html = renderToString(
    h(Timeline, { peaks, progress: 0.5, position: 10, duration: 20, playing: false, seek: null }),
  );
  return [...html.matchAll(/class="(waveformBar[^"]*)" style="height: ?([\d.]+)%;?"/g)].map(
    ([, classes = "", height = ""]) => ({
      height: Number(height),
      played: classes.includes("waveformBarPlayed"),
    }),
  );
}

describe("the waveform's bars", () => {
  test("an analysis's 32-bit floats draw the bars a list of numbers draws", () => {
    const numbers = [0.04, 0.3, 0.5, 0.77, 1, 0.123];
    const fromNumbers = barsOf(numbers);
    const fromFloats = barsOf(Float32Array.from(numbers));
    expect(fromNumbers.map((bar) => bar.played)).toEqual([true, true, true, false, false, false]);
    expect(fromFloats.map((bar) => bar.played)).toEqual(fromNumbers.map((bar) => bar.played));
    // Far below a pixel of the tallest bar a window shows.
    fromFloats.forEach((bar, i) => expect(bar.height).toBeCloseTo(fromNumbers[i]!.height, 4));
  });
});
