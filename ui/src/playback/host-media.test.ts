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
      ended: false,
      seeking: false,
      currentTime: 0,
      duration: 100,
      seeks: 0,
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
    t.advance(500);
    expect([t.media.paused, t.media.currentTime]).toEqual([true, 10.5]);
    t.report("play", { paused: false, currentTime: 99.9 });
    t.advance(5000);
    expect(t.media.currentTime).toBe(100);
  });

  test("a seek's target stands until the engine has finished that seek", () => {
    const t = setup();
    t.media.open({ path: "/m/a.wav" });
    t.media.currentTime = 20;
    t.media.currentTime = 30;
    expect(t.host.calls.filter((call) => call.cmd === "media|seek").map((c) => c.args)).toEqual([
      { seconds: 20 },
      { seconds: 30 },
    ]);
    t.report("timeupdate", { currentTime: 3, seeking: true });
    t.report("seeked", { currentTime: 20, seeks: 1 });
    expect([t.media.currentTime, t.media.seeking]).toEqual([30, true]);
    t.report("seeked", { currentTime: 30, seeks: 2 });
    expect([t.media.currentTime, t.media.seeking]).toEqual([30, false]);
  });

  test("play is refused with nothing loaded, and the page's word stands until the host answers", async () => {
    const t = setup();
    await expect(t.media.play()).rejects.toThrow();
    t.media.open({ path: "/m/a.wav" });
    const playing = t.media.play();
    // A report sent before the host took the play request.
    t.report("timeupdate", { paused: true });
    expect(t.media.paused).toBe(false);
    await playing;
    t.report("play", { paused: false });
    expect(t.media.paused).toBe(false);
    t.media.open(null);
    expect(t.host.calls.at(-1)?.cmd).toBe("media|pause");
    expect(t.media.paused).toBe(true);
  });

  test("the next entry goes with a serial of its own, and the engine's first event under it runs into it", async () => {
    const t = setup();
    t.media.setNext({ id: "early", source: { path: "/m/x.wav" } });
    expect(t.host.calls.some((call) => call.cmd === "media|next")).toBe(false);
    t.media.open({ path: "/m/a.wav" });
    await t.media.play();
    t.media.currentTime = 50;
    t.report("seeked", { paused: false, currentTime: 50, seeks: 1 });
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

    t.report("advance", { serial: 2, paused: false, currentTime: 0, duration: null, seeks: 0 });
    expect(t.heard.at(-1)).toBe("advance to b");
    expect([t.media.currentTime, t.media.duration, t.media.paused]).toEqual([0, NaN, false]);
    // Events of the track before are late now; a seek counts from the new serial.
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
