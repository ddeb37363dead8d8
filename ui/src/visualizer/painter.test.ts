import { describe, expect, test } from "vitest";
import { createPainter } from "./painter";
import type { FrameSource } from "./host-analyser";

/** A source whose frames the test sends. */
function source() {
  const listeners = new Set<() => void>();
  const node: FrameSource = {
    fftSize: 2048,
    frequencyBinCount: 1024,
    getByteFrequencyData: () => {},
    getByteTimeDomainData: () => {},
    subscribe(arrived) {
      listeners.add(arrived);
      return () => void listeners.delete(arrived);
    },
  };
  return { node, send: () => [...listeners].forEach((arrived) => arrived()), listeners };
}

/** A painter whose display frames the test runs, recording each picture as live or idle. */
function setUp(active: boolean, node: FrameSource | null) {
  const pictures: ("live" | "idle")[] = [];
  const frames = new Map<number, () => void>();
  let next = 1;
  let hidden = false;
  const painter = createPainter({
    source: node,
    active,
    paint: (live) => void pictures.push(live ? "live" : "idle"),
    hidden: () => hidden,
    requestFrame: (callback) => {
      frames.set(next, callback);
      return next++;
    },
    cancelFrame: (handle) => void frames.delete(handle),
  });
  const runFrame = () => {
    const due = [...frames.values()];
    frames.clear();
    due.forEach((callback) => callback());
  };
  const hide = (value: boolean) => void (hidden = value);
  return { painter, pictures, runFrame, pending: () => frames.size, hide };
}

describe("the painter", () => {
  test.each([
    ["paused", false, source().node],
    ["no analyser yet", true, null],
  ])("%s: one idle picture, then nothing on any display frame", (_, active, node) => {
    const t = setUp(active, node);
    t.painter.request();
    t.runFrame();
    t.runFrame();
    expect(t.pictures).toEqual(["idle"]);
    expect(t.pending()).toBe(0);
  });

  test("paused: frames from the source ask for nothing, and it is not even listened to", () => {
    const feed = source();
    setUp(false, feed.node);
    expect(feed.listeners.size).toBe(0);
  });

  test("playing: the idle line until the first frame, then one picture per frame that arrived", () => {
    const feed = source();
    const t = setUp(true, feed.node);
    t.painter.request();
    t.runFrame();
    t.runFrame();
    expect(t.pictures).toEqual(["idle"]);
    feed.send();
    t.runFrame();
    // Three frames within one display frame make one picture.
    feed.send();
    feed.send();
    feed.send();
    expect(t.pending()).toBe(1);
    t.runFrame();
    t.runFrame();
    expect(t.pictures).toEqual(["idle", "live", "live"]);
  });

  test("a cleared canvas is drawn again at once, in place of the picture still to come", () => {
    const feed = source();
    const t = setUp(true, feed.node);
    feed.send();
    t.painter.paintNow();
    expect(t.pictures).toEqual(["live"]);
    expect(t.pending()).toBe(0);
  });

  test("hidden: nothing is drawn until the page is shown and asks again", () => {
    const feed = source();
    const t = setUp(true, feed.node);
    t.hide(true);
    t.painter.request();
    feed.send();
    t.painter.paintNow();
    t.runFrame();
    expect(t.pictures).toEqual([]);
    t.hide(false);
    t.painter.request();
    t.runFrame();
    expect(t.pictures).toEqual(["live"]);
  });

  test("disposed: the frame still to come is cancelled and the source let go", () => {
    const feed = source();
    const t = setUp(true, feed.node);
    feed.send();
    t.painter.dispose();
    expect(t.pending()).toBe(0);
    expect(feed.listeners.size).toBe(0);
    feed.send();
    expect(t.pending()).toBe(0);
  });
});
