import { describe, expect, test, vi } from "vitest";
import { dispatchKey, type KeyArrival } from "./dispatch";
import type { FocusTarget } from "./focus-target";
import { trappedFocus } from "./focus-trap";
import { rowAfterRemoval, rowKeyAction } from "./list-keys";
import { createKeyRunner } from "./run";

const button: FocusTarget = { tag: "button", type: "", role: null, editable: false };
const row: FocusTarget = { tag: "button", type: "", role: "option", editable: false };
const slider: FocusTarget = { tag: "input", type: "range", role: null, editable: false };
const textField: FocusTarget = { tag: "input", type: "text", role: null, editable: false };
const seekBar: FocusTarget = { tag: "div", type: "", role: "slider", editable: false };
const editable: FocusTarget = { tag: "div", type: "", role: null, editable: true };

function setup({ track = true, volume = 0.5, panel = false } = {}) {
  const calls: string[] = [];
  const state = { volume, panel };
  const record =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push(args.length ? `${name} ${args.join(" ")}` : name);
  const run = createKeyRunner({
    playback: {
      togglePlay: vi.fn(async () => void calls.push("toggle")),
      pausePlayback: record("pause"),
      stopPlayback: record("stop"),
      playNext: record("next"),
      playPrevious: record("previous"),
      seekBy: record("seekBy"),
      seekToFraction: record("seekToFraction"),
    },
    hasTrack: () => track,
    volume: () => state.volume,
    setVolume: (value) => {
      state.volume = value;
      calls.push(`volume ${value}`);
    },
    open: record("open"),
    panelOpen: () => state.panel,
    closePanel: () => {
      state.panel = false;
      calls.push("closePanel");
    },
  });
  const press = (key: string, extra: Partial<KeyArrival> = {}) =>
    dispatchKey(
      {
        key,
        shiftKey: false,
        ctrlKey: false,
        altKey: false,
        metaKey: false,
        repeat: false,
        target: null,
        ...extra,
      },
      run,
    );
  return { calls, state, press };
}

describe("the player's keys, with nothing focused that takes them", () => {
  test.each([
    { key: " ", call: "toggle" },
    { key: "ArrowLeft", call: "seekBy -5" },
    { key: "ArrowRight", call: "seekBy 5" },
    { key: "ArrowLeft", shiftKey: true, call: "seekBy -30" },
    { key: "ArrowRight", shiftKey: true, call: "seekBy 30" },
    { key: "ArrowUp", call: "volume 0.55" },
    { key: "ArrowDown", call: "volume 0.45" },
    { key: "n", call: "next" },
    { key: "N", shiftKey: true, call: "next" },
    { key: "p", call: "previous" },
    { key: "Home", call: "seekToFraction 0" },
    { key: "0", call: "seekToFraction 0" },
    { key: "7", call: "seekToFraction 0.7" },
    { key: "9", call: "seekToFraction 0.9" },
    { key: "o", ctrlKey: true, call: "open" },
    { key: "MediaPlayPause", call: "toggle" },
    { key: "MediaPlay", call: "toggle" },
    { key: "MediaPause", call: "pause" },
    { key: "MediaStop", call: "stop" },
    { key: "MediaTrackNext", call: "next" },
    { key: "MediaTrackPrevious", call: "previous" },
  ])("$key (shift $shiftKey, ctrl $ctrlKey) calls $call", ({ key, call, ...modifiers }) => {
    const t = setup();
    expect(t.press(key, modifiers)).toBe(true);
    expect(t.calls).toEqual([call]);
  });

  test.each([
    { key: "o", why: "without Ctrl" },
    { key: "q", ctrlKey: true, why: "the window's own accelerator" },
    { key: "n", ctrlKey: true, why: "Ctrl with a letter of the player" },
    { key: "ArrowRight", altKey: true, why: "the desktop's" },
    { key: " ", metaKey: true, why: "the desktop's" },
    { key: "ArrowUp", shiftKey: true, why: "no long volume step" },
    { key: "Escape", why: "no panel is open" },
    { key: "x", why: "no command" },
  ])("$key is left alone: $why", ({ key, why: _, ...modifiers }) => {
    const t = setup();
    expect(t.press(key, modifiers)).toBe(false);
    expect(t.calls).toEqual([]);
  });

  test("seeks need a current track, as the waveform does; the others do not", () => {
    const t = setup({ track: false });
    for (const key of ["ArrowLeft", "ArrowRight", "Home", "5"]) expect(t.press(key)).toBe(false);
    expect(t.press(" ")).toBe(true);
    expect(t.calls).toEqual(["toggle"]);
  });

  test("the volume stays within the slider's range and on its steps", () => {
    const t = setup({ volume: 0.98 });
    t.press("ArrowUp");
    t.press("ArrowUp");
    t.state.volume = 0.03;
    t.press("ArrowDown");
    t.state.volume = 0.1 + 0.2; // not exactly 0.3
    t.press("ArrowUp");
    expect(t.calls).toEqual(["volume 1", "volume 1", "volume 0", "volume 0.35"]);
  });

  test("M mutes and gives back the volume from before the mute, once", () => {
    const t = setup({ volume: 0.62 });
    expect(t.press("m")).toBe(true);
    expect(t.press("M")).toBe(true);
    expect(t.calls).toEqual(["volume 0", "volume 0.62"]);
    // At 0 set by the slider there is nothing to give back.
    t.state.volume = 0;
    expect(t.press("m")).toBe(false);
    expect(t.calls).toHaveLength(2);
  });

  test("a held key repeats the steps only", () => {
    const t = setup();
    for (const key of [" ", "n", "m", "ArrowRight", "ArrowUp"]) t.press(key, { repeat: true });
    expect(t.calls).toEqual(["seekBy 5", "volume 0.55"]);
  });
});

describe("what the focused element keeps", () => {
  test.each([
    { target: textField, key: " ", kept: true },
    { target: textField, key: "n", kept: true },
    { target: textField, key: "ArrowLeft", kept: true },
    { target: editable, key: "m", kept: true },
    { target: slider, key: "ArrowUp", kept: true },
    { target: slider, key: "ArrowLeft", kept: true },
    { target: slider, key: "Home", kept: true },
    { target: slider, key: " ", kept: false },
    { target: slider, key: "n", kept: false },
    { target: button, key: " ", kept: true },
    { target: button, key: "ArrowRight", kept: false },
    { target: row, key: " ", kept: true },
    { target: seekBar, key: " ", kept: false },
    { target: seekBar, key: "ArrowRight", kept: false },
    { target: seekBar, key: "Home", kept: false },
    { target: textField, key: "MediaPlayPause", kept: false },
  ])("$target.tag $target.type $target.role keeps $key: $kept", ({ target, key, kept }) => {
    const t = setup();
    expect(t.press(key, { target })).toBe(!kept);
  });
});

describe("while the preferences panel is open", () => {
  test("Escape closes it and the view's keys do nothing", () => {
    const t = setup({ panel: true });
    for (const key of [" ", "ArrowRight", "n", "m", "o"]) {
      expect(t.press(key, { ctrlKey: key === "o" })).toBe(false);
    }
    expect(t.press("Escape")).toBe(true);
    expect(t.calls).toEqual(["closePanel"]);
    expect(t.state.panel).toBe(false);
    expect(t.press("Escape")).toBe(false);
  });
});

describe("the queue's rows by keyboard", () => {
  test.each([
    { key: "ArrowDown", index: 0, count: 3, action: { type: "focus", index: 1 } },
    { key: "ArrowDown", index: 2, count: 3, action: { type: "focus", index: 2 } },
    { key: "ArrowUp", index: 2, count: 3, action: { type: "focus", index: 1 } },
    { key: "ArrowUp", index: 0, count: 3, action: { type: "focus", index: 0 } },
    { key: "Delete", index: 1, count: 3, action: { type: "remove" } },
    { key: "Enter", index: 1, count: 3, action: null },
    { key: "ArrowLeft", index: 1, count: 3, action: null },
  ])("$key on row $index of $count: $action", ({ key, index, count, action }) => {
    expect(rowKeyAction(key, index, count)).toEqual(action);
  });

  test.each([
    { index: 1, countAfter: 3, focus: 1 },
    { index: 3, countAfter: 3, focus: 2 },
    { index: 0, countAfter: 0, focus: 0 },
  ])("row $index gone, $countAfter left: focus on $focus", ({ index, countAfter, focus }) => {
    expect(rowAfterRemoval(index, countAfter)).toBe(focus);
  });
});

describe("Tab inside the preferences panel", () => {
  test.each([
    { current: 0, backwards: false, next: 1 },
    { current: 4, backwards: false, next: 0 },
    { current: 0, backwards: true, next: 4 },
    { current: 3, backwards: true, next: 2 },
    { current: -1, backwards: false, next: 0 },
    { current: -1, backwards: true, next: 4 },
  ])("from $current of 5 (back $backwards) to $next", ({ current, backwards, next }) => {
    expect(trappedFocus(5, current, backwards)).toBe(next);
  });
});
