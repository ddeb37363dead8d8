import { describe, expect, test } from "vitest";
import { countLabel, positionLabel, rowName, statusLabel } from "./queue-labels";

describe("queue labels", () => {
  test.each([
    [0, "No tracks yet"],
    [1, "1 track"],
    [2, "2 tracks"],
    [11, "11 tracks"],
  ])("count %i reads %s", (count, label) => {
    expect(countLabel(count)).toBe(label);
  });

  test.each([
    [0, "01"],
    [8, "09"],
    [9, "10"],
    [99, "100"],
  ])("index %i reads %s", (index, label) => {
    expect(positionLabel(index)).toBe(label);
  });

  const decoded = { duration: 754.2, peaks: [] };
  test.each([
    [{ status: "loading", decoded }, "scan"],
    [{ status: "error", decoded }, "err"],
    [{ status: "ready", decoded }, "12:34"],
    [{ status: "idle", decoded: undefined }, "--"],
    [{ status: "ready", decoded: undefined }, "--"],
  ] as const)("%j reads %s", (track, label) => {
    expect(statusLabel(track)).toBe(label);
  });

  test.each([
    [{ status: "loading", decoded }, "Song, scanning"],
    [{ status: "error", decoded }, "Song, error"],
    [{ status: "ready", decoded }, "Song, 12:34"],
    [{ status: "idle", decoded: undefined }, "Song, length not known"],
  ] as const)("a row of %j is named %s", (track, name) => {
    expect(rowName("Song", track)).toBe(name);
  });
});
