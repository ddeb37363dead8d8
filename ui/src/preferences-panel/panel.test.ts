import { expect, test } from "vitest";
import { resetDisplay } from "./choices";

test("reset display sets the four display preferences in order and leaves the volume", () => {
  const calls: [string, unknown][] = [];
  resetDisplay((key, value) => void calls.push([key, value]));
  expect(calls).toEqual([
    ["theme", "ambrix"],
    ["visualizerMode", "spectrum"],
    ["reduceMotion", false],
    ["purrBetweenSongs", false],
  ]);
});
