import { describe, expect, test } from "vitest";
import { installFakeEvents, installFakeHost } from "../../test/fake-host";
import { HostMedia } from "./host-media";
import { AdvanceEvent } from "./media";

function setup() {
  const host = installFakeHost({
    "media|load": () => null,
    "media|next": () => null,
    "media|play": () => null,
    "media|pause": () => null,
    "media|seek": () => null,
    "media|volume": () => null,
  });
  const events = installFakeEvents();
  let now = 0;
  const media = new HostMedia(() => now);
  const heard: string[] = [];
  for (const type of [
    "play",
    "pause",
    "timeupdate",
    "loadedmetadata",
    "seeking",
    "seeked",
    "ended",
    "error",
    "advance",
  ]) {
    media.addEventListener(type, (event) =>
      heard.push(event instanceof AdvanceEvent ? `advance to ${event.id}` : type),
    );
  }
  const report = (type: string, state: Record<string, unknown> = {}) =>
    events.emit("media", {
      type,
      serial: 1,
      paused: true,
      stalled: false,
      ended: false,
      seeking: false,
      currentTime: 0,
      duration: 100,
      ...state,
    });
  const advance = (ms: number) => (now += ms);
  return { host, media, heard, report, advance };
}

describe("the host's engine as a media element", () => {
  test("commands go to the host with the load's serial; events of another load are not taken", () => {
    const t = setup();
    t.media.open({ path: "/m/a.wav" });
    expect(t.host.calls.at(-1)).toEqual({
      cmd: "media|load",
      args: { path: "/m/a.wav", serial: 1 },
    });
    t.report("loadedmetadata", { serial: 0, duration: 5 });
    t.report("loadedmetadata", { serial: 1, duration: 100 });
    t.report("timeupdate", { serial: 1, duration: 7, currentTime: "x" });
    expect(t.heard).toEqual(["loadedmetadata"]);
    expect(t.media.duration).toBe(100);
  });

  test("a playing position runs on between updates, and stops at a pause or the end", async () => {
    const t = setup();
    t.media.open({ path: "/m/a.wav" });
    await t.media.play();
    t.report("play", { paused: false, currentTime: 10 });
    t.advance(500);
    expect(t.media.currentTime).toBeCloseTo(10.5);
    t.media.pause();
    expect(t.host.calls.at(-1)?.cmd).toBe("media|pause");
    t.report("pause", { paused: true, currentTime: 10.5 });
    t.advance(500);
    expect([t.media.paused, t.media.currentTime]).toEqual([true, 10.5]);
    t.report("play", { paused: false, currentTime: 99.9 });
    t.advance(5000);
    expect(t.media.currentTime).toBe(100);
  });

  test("a stalled track stays unpaused, and its position stands until it moves again", () => {
    const t = setup();
    t.media.open({ path: "/m/a.wav" });
    t.report("play", { paused: false, currentTime: 10 });
    t.report("waiting", { paused: false, stalled: true, currentTime: 10.2 });
    t.advance(3000);
    expect([t.media.paused, t.media.stalled, t.media.currentTime]).toEqual([false, true, 10.2]);
    t.report("playing", { paused: false, currentTime: 10.2 });
    t.advance(500);
    expect([t.media.stalled, t.media.currentTime]).toEqual([false, 10.7]);
  });

  test("a seek shows where the engine has taken it, and a playing one holds still until it ends", () => {
    const t = setup();
    t.media.currentTime = 20;
    expect(t.host.calls.some((call) => call.cmd === "media|seek")).toBe(false);
    t.media.open({ path: "/m/a.wav" });
    t.media.currentTime = 20;
    t.media.currentTime = -30;
    expect(t.host.calls.filter((call) => call.cmd === "media|seek").map((c) => c.args)).toEqual([
      { seconds: 20 },
      { seconds: 0 },
    ]);
    // Asked is not done: until the engine says so, it stands where it plays.
    t.report("timeupdate", { paused: false, currentTime: 3 });
    expect([t.media.currentTime, t.media.seeking]).toEqual([3, false]);
    t.report("seeking", { paused: false, currentTime: 30, seeking: true });
    t.advance(500);
    expect([t.heard.at(-1), t.media.currentTime, t.media.seeking]).toEqual(["seeking", 30, true]);
    t.report("seeked", { paused: false, currentTime: 30 });
    t.advance(500);
    expect([t.heard.at(-1), t.media.currentTime, t.media.seeking]).toEqual(["seeked", 30.5, false]);
  });

  test("play is refused with nothing loaded; what plays is the engine's word, and a load forgets it", async () => {
    const t = setup();
    await expect(t.media.play()).rejects.toThrow();
    t.media.open({ path: "/m/a.wav" });
    await t.media.play();
    expect(t.host.calls.at(-1)?.cmd).toBe("media|play");
    expect(t.media.paused).toBe(true);
    t.report("play", { paused: false, currentTime: 4 });
    expect([t.media.paused, t.media.currentTime]).toEqual([false, 4]);
    t.media.open(null);
    expect(t.host.calls.at(-1)?.cmd).toBe("media|pause");
    expect([t.media.paused, t.media.currentTime, t.media.duration]).toEqual([true, 0, NaN]);
  });

  test("the next entry goes with a serial of its own, and the engine's first event under it runs into it", async () => {
    const t = setup();
    t.media.setNext({ id: "early", source: { path: "/m/x.wav" } });
    expect(t.host.calls.some((call) => call.cmd === "media|next")).toBe(false);
    t.media.open({ path: "/m/a.wav" });
    await t.media.play();
    t.media.currentTime = 50;
    t.report("seeked", { paused: false, currentTime: 50 });
    t.media.setNext({ id: "b", source: { path: "/m/b.wav" } });
    // Replaced after the engine may already have taken it.
    t.media.setNext({ id: "c", source: { upload: 4 } });
    t.media.setNext(null);
    const told = t.host.calls.filter((call) => call.cmd === "media|next").map((c) => c.args);
    expect(told).toEqual([
      { next: { path: "/m/b.wav", serial: 2 } },
      { next: { upload: 4, serial: 3 } },
      { next: null },
    ]);

    t.report("advance", { serial: 2, paused: false, currentTime: 0, duration: null });
    expect(t.heard.at(-1)).toBe("advance to b");
    expect([t.media.currentTime, t.media.duration, t.media.paused]).toEqual([0, NaN, false]);
    // Events of the track before are late now.
    t.report("timeupdate", { serial: 1, paused: false, currentTime: 99 });
    t.report("timeupdate", { serial: 2, paused: false, currentTime: 0.5, duration: 30 });
    expect([t.heard.at(-1), t.media.currentTime, t.media.duration]).toEqual([
      "timeupdate",
      0.5,
      30,
    ]);
    // What was told before the one run into is gone with it; what came after still counts.
    t.report("advance", { serial: 2 });
    expect(t.heard.at(-1)).toBe("advance");
    t.report("advance", { serial: 3 });
    expect(t.heard.at(-1)).toBe("advance to c");

    // A load forgets every next told before it.
    t.media.setNext({ id: "d", source: { path: "/m/d.wav" } });
    t.media.open({ path: "/m/e.wav" });
    t.report("advance", { serial: 4 });
    expect(t.heard.at(-1)).toBe("advance to c");
  });
});
