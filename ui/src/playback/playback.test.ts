import { signal } from "@preact/signals";
import { describe, expect, test, vi } from "vitest";
import { createQueue, type NewTrack, type Track } from "../queue";
import { bumperVolume, playBumperOnce } from "./bumper";
import type { MediaLike } from "./media";
import { createPlayback, playDelayMs } from "./playback";

/** A media element that does what the test tells it, when the test tells it. */
class FakeMedia extends EventTarget implements MediaLike {
  src = "";
  volume = 1;
  paused = true;
  seeking = false;
  ended = false;
  readyState = 0;
  duration = NaN;
  /** Keep each seek running until `finishSeek`, as a real element does for a while. */
  slowSeeks = false;
  seeks: number[] = [];
  loads = 0;
  playFails = false;
  private time = 0;

  get currentTime() {
    return this.time;
  }
  set currentTime(seconds: number) {
    this.time = seconds;
    this.ended = false;
    this.seeks.push(seconds);
    this.seeking = this.slowSeeks;
  }
  async play() {
    if (this.playFails) throw new DOMException("not allowed", "NotAllowedError");
    if (this.paused) {
      this.paused = false;
      this.emit("play");
    }
  }
  pause() {
    if (!this.paused) {
      this.paused = true;
      this.emit("pause");
    }
  }
  load() {
    this.loads++;
    this.paused = true;
    this.duration = NaN;
    this.time = 0;
  }
  removeAttribute(name: string) {
    if (name === "src") this.src = "";
  }
  emit(type: string) {
    this.dispatchEvent(new Event(type));
  }
  metadata(duration: number) {
    this.duration = duration;
    this.readyState = 4;
    this.emit("loadedmetadata");
  }
  finishSeek() {
    this.seeking = false;
    this.emit("seeked");
  }
  /** Plays to the end: the element pauses itself, then reports the end. */
  end() {
    this.time = this.duration;
    this.ended = true;
    this.pause();
    this.emit("ended");
  }
}

function fakeContext() {
  const analyser = { connect: vi.fn(), fftSize: 0, smoothingTimeConstant: 0 };
  const gain = { connect: vi.fn(), gain: { value: 1 } };
  return {
    analyser,
    gain,
    context: {
      destination: {},
      createGain: vi.fn(() => gain),
      resume: vi.fn(async () => {}),
      suspend: vi.fn(async () => {}),
      createMediaElementSource: vi.fn(() => ({ connect: vi.fn() })),
      createAnalyser: vi.fn(() => analyser),
    },
  };
}

const entry = (id: string, extra: Partial<Track> = {}): NewTrack => ({
  id,
  name: id,
  url: `http://h/${id}`,
  ...extra,
});

function setup(ids: string[] = ["a", "b", "c"]) {
  const queue = createQueue();
  const element = new FakeMedia();
  const { context, analyser, gain } = fakeContext();
  const timers: { ms: number; run: () => void }[] = [];
  const volume = signal(0.85);
  const purrBetweenSongs = signal(false);
  const bumpers: FakeMedia[] = [];
  const analysed: string[] = [];
  const openIntoQueue = vi.fn(async () => {});
  const createAudioContext = vi.fn(() => context as unknown as AudioContext);
  queue.addTracks(ids.map((id) => entry(id)));
  const playback = createPlayback({
    queue,
    volume,
    purrBetweenSongs,
    element,
    createAudioContext,
    createBumper: () => {
      const bumper = new FakeMedia();
      bumpers.push(bumper);
      return bumper;
    },
    analyzeTrack: (track) => analysed.push(track.id),
    openIntoQueue,
    setTimer: (run, ms) => timers.push({ run, ms }),
  });
  const runTimers = () => {
    for (const timer of timers.splice(0)) timer.run();
  };
  const current = () => queue.currentTrackId.value;
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    queue,
    element,
    context,
    analyser,
    gain,
    timers,
    volume,
    purrBetweenSongs,
    bumpers,
    analysed,
    openIntoQueue,
    createAudioContext,
    playback,
    runTimers,
    current,
    settle,
  };
}

describe("binding the current track", () => {
  test("a new current entry loads its URL, resets the time and starts its analysis", () => {
    const t = setup();
    expect(t.element.src).toBe("http://h/a");
    expect(t.analysed).toEqual(["a"]);
    t.queue.setTrackDecoded("b", { duration: 42, peaks: [] });
    t.queue.selectTrack("b");
    expect(t.element.src).toBe("http://h/b");
    expect(t.playback.duration.value).toBe(42);
    expect(t.playback.position.value).toBe(0);
    expect(t.analysed).toEqual(["a", "b"]);
  });

  test("selecting the current entry or changing other entries does not reload", () => {
    const t = setup();
    const loads = t.element.loads;
    t.queue.selectTrack("a");
    t.queue.setTrackStatus("a", "loading");
    t.queue.addTracks([entry("d")]);
    expect(t.element.loads).toBe(loads);
    expect(t.analysed).toEqual(["a"]);
  });

  test("metadata and time updates publish position, duration and progress", () => {
    const t = setup();
    t.element.metadata(200);
    t.element.currentTime = 50;
    t.element.emit("timeupdate");
    expect([t.playback.position.value, t.playback.duration.value]).toEqual([50, 200]);
    expect(t.playback.progress.value).toBe(0.25);
  });

  test("the volume preference sets the element's volume, then the graph's once it exists", () => {
    const t = setup();
    expect(t.element.volume).toBe(0.85);
    t.volume.value = 0.2;
    expect(t.element.volume).toBe(0.2);
    t.playback.ensureAudioGraph();
    expect([t.element.volume, t.gain.gain.value]).toEqual([1, 0.2]);
    t.volume.value = 0.6;
    expect([t.element.volume, t.gain.gain.value]).toEqual([1, 0.6]);
  });
});

describe("play requests", () => {
  test("playSoon plays after its delay; the first request builds the graph once", async () => {
    const t = setup();
    t.playback.playSoon();
    expect(t.timers.map((timer) => timer.ms)).toEqual([playDelayMs]);
    expect(t.createAudioContext).not.toHaveBeenCalled();
    t.runTimers();
    await t.settle();
    expect(t.element.paused).toBe(false);
    expect(t.playback.playing.value).toBe(true);
    expect(t.playback.analyser.value).toBe(t.analyser);
    expect([t.analyser.fftSize, t.analyser.smoothingTimeConstant]).toEqual([2048, 0.84]);
    t.playback.selectAndPlay("b");
    t.runTimers();
    expect(t.createAudioContext).toHaveBeenCalledTimes(1);
    expect(t.context.createMediaElementSource).toHaveBeenCalledTimes(1);
    expect(t.context.resume.mock.calls.length).toBeGreaterThanOrEqual(2);
  });

  test("togglePlay with an empty queue opens files instead", async () => {
    const t = setup([]);
    await t.playback.togglePlay();
    expect(t.openIntoQueue).toHaveBeenCalledTimes(1);
    expect(t.createAudioContext).not.toHaveBeenCalled();
  });

  test("togglePlay plays and pauses; after stop it plays from 0", async () => {
    const t = setup();
    await t.playback.togglePlay();
    expect(t.playback.playing.value).toBe(true);
    await t.playback.togglePlay();
    expect(t.playback.playing.value).toBe(false);
    // The audio context rests while nothing plays.
    expect(t.context.suspend).toHaveBeenCalledTimes(1);
    t.element.metadata(100);
    t.element.currentTime = 40;
    await t.playback.togglePlay();
    t.playback.stopPlayback();
    expect([t.element.paused, t.element.currentTime]).toEqual([true, 0]);
    await t.playback.togglePlay();
    expect([t.element.paused, t.element.currentTime]).toEqual([false, 0]);
  });

  test("a play that fails leaves the player paused without a rejection", async () => {
    const t = setup();
    t.element.playFails = true;
    await expect(t.playback.togglePlay()).resolves.toBeUndefined();
    t.playback.playSoon();
    t.runTimers();
    await t.settle();
    expect(t.playback.playing.value).toBe(false);
  });
});

describe("next and previous", () => {
  test.each([
    { from: "a", op: "playNext", time: 0, to: "b" },
    { from: "c", op: "playNext", time: 0, to: "a" },
    { from: "b", op: "playPrevious", time: 2, to: "a" },
    { from: "a", op: "playPrevious", time: 3, to: "c" },
    { from: "b", op: "playPrevious", time: 3.01, to: "b" },
  ] as const)("$op from $from at $time s: $to", ({ from, op, time, to }) => {
    const t = setup();
    t.queue.selectTrack(from);
    t.element.metadata(100);
    t.element.currentTime = time;
    t.playback[op]();
    expect(t.current()).toBe(to);
  });

  test("previous past 3 s restarts in place, leaving a paused track paused", () => {
    const t = setup();
    t.element.metadata(100);
    t.element.currentTime = 10;
    t.playback.playPrevious();
    expect([t.current(), t.element.currentTime, t.element.paused]).toEqual(["a", 0, true]);
    expect(t.timers).toEqual([]);
  });

  test("an empty queue ignores both", () => {
    const t = setup([]);
    t.playback.playNext();
    t.playback.playPrevious();
    expect(t.timers).toEqual([]);
  });
});

describe("seeking", () => {
  test.each([
    { op: "seekToSeconds", arg: 150, at: 10, lands: 100 },
    { op: "seekToSeconds", arg: -5, at: 10, lands: 0 },
    { op: "seekToSeconds", arg: 0, at: 10, lands: 0 },
    { op: "seekBy", arg: 5, at: 10, lands: 15 },
    { op: "seekBy", arg: -50, at: 10, lands: 0 },
    { op: "seekBy", arg: 500, at: 10, lands: 100 },
    { op: "seekToFraction", arg: 0.5, at: 10, lands: 50 },
  ] as const)("$op($arg) at $at s of 100 lands at $lands", ({ op, arg, at, lands }) => {
    const t = setup();
    t.element.metadata(100);
    t.element.currentTime = at;
    t.playback[op](arg);
    expect(t.element.currentTime).toBe(lands);
  });

  test("the decoded duration stands in for an element that does not know its own", () => {
    const t = setup();
    t.queue.setTrackDecoded("a", { duration: 80, peaks: [] });
    t.playback.seekToFraction(0.25);
    expect(t.element.currentTime).toBe(20);
  });

  test("seeks before the metadata run when it arrives, in order", () => {
    const t = setup();
    t.playback.seekToSeconds(30);
    t.playback.seekBy(5);
    t.playback.seekBy(500);
    expect(t.element.seeks).toEqual([]);
    t.element.metadata(60);
    expect(t.element.currentTime).toBe(60);
    expect(t.element.seeks).toEqual([30, 35, 60]);
  });

  test("a seek made with no source waits for the next track's metadata", () => {
    const t = setup([]);
    t.playback.seekToSeconds(12);
    t.queue.addTracks([entry("x")]);
    expect(t.element.src).toBe("http://h/x");
    t.element.metadata(90);
    expect(t.element.currentTime).toBe(12);
  });

  test("a burst of seeks while one runs moves one pending target", () => {
    const t = setup();
    t.element.metadata(100);
    t.element.currentTime = 10;
    t.element.slowSeeks = true;
    t.element.seeks = [];
    for (let i = 0; i < 20; i++) t.playback.seekBy(3);
    expect(t.element.seeks).toEqual([13]);
    t.element.finishSeek();
    expect(t.element.seeks).toEqual([13, 70]);
    t.element.finishSeek();
    expect(t.element.seeks).toEqual([13, 70]);
    // The restart of "previous" reads the pending target, not the stale one.
    t.element.slowSeeks = false;
    t.playback.playPrevious();
    expect(t.element.currentTime).toBe(0);
  });

  test("binding a new track drops a pending target of the old one", () => {
    const t = setup();
    t.element.metadata(100);
    t.element.slowSeeks = true;
    t.playback.seekToSeconds(10);
    t.playback.seekToSeconds(20);
    t.queue.selectTrack("b");
    t.element.finishSeek();
    expect(t.element.seeks).toEqual([10]);
  });
});

describe("the end of a track", () => {
  test("moves to the next entry and asks for play; after the last comes the first", () => {
    const t = setup();
    t.queue.selectTrack("c");
    t.element.metadata(10);
    t.element.end();
    expect(t.current()).toBe("a");
    expect(t.timers.map((timer) => timer.ms)).toEqual([playDelayMs]);
    expect(t.playback.playing.value).toBe(false);
  });

  test("a single entry plays again from 0 without a purr, even when purrs are on", () => {
    const t = setup(["solo"]);
    t.purrBetweenSongs.value = true;
    t.element.metadata(10);
    t.element.end();
    expect(t.current()).toBe("solo");
    expect(t.element.currentTime).toBe(0);
    expect(t.bumpers).toEqual([]);
    t.runTimers();
    expect(t.element.paused).toBe(false);
  });

  test("with purrs on, the purr plays first, then the next entry", async () => {
    const t = setup();
    t.purrBetweenSongs.value = true;
    t.element.metadata(10);
    t.element.end();
    await t.settle();
    expect(t.bumpers).toHaveLength(1);
    expect(t.current()).toBe("a");
    t.bumpers[0]?.end();
    await t.settle();
    expect(t.current()).toBe("b");
    expect(t.bumpers[0]?.src).toBe("");
  });

  test("a track picked while the purr plays stands", async () => {
    const t = setup();
    t.purrBetweenSongs.value = true;
    t.element.metadata(10);
    t.element.end();
    await t.settle();
    t.playback.selectAndPlay("c");
    t.bumpers[0]?.emit("error");
    await t.settle();
    expect(t.current()).toBe("c");
  });
});

describe("a stalled element", () => {
  test("gets firmer pushes while it stays stalled, and none while it moves or is paused", async () => {
    vi.useFakeTimers();
    try {
      const t = setup();
      t.element.metadata(100);
      t.element.currentTime = 20;
      t.element.seeks = [];
      await t.element.play();
      t.element.emit("playing");
      vi.advanceTimersByTime(2500);
      expect(t.element.seeks).toEqual([]);
      vi.advanceTimersByTime(1000);
      expect(t.element.seeks).toEqual([20]);
      // Still stuck: a pause and play, then a reload that goes on from the same place.
      const pause = vi.spyOn(t.element, "pause");
      vi.advanceTimersByTime(2000);
      expect(pause).toHaveBeenCalledTimes(1);
      expect(t.element.paused).toBe(false);
      const loads = t.element.loads;
      vi.advanceTimersByTime(2000);
      expect(t.element.loads).toBe(loads + 1);
      t.element.metadata(100);
      expect(t.element.currentTime).toBe(20);
      await t.element.play();
      // Moving, paused or waiting for data is no stall.
      t.element.seeks = [];
      for (let second = 1; second <= 5; second++) {
        t.element.currentTime = 20 + second;
        vi.advanceTimersByTime(1000);
      }
      t.element.seeks = [];
      t.element.readyState = 1;
      vi.advanceTimersByTime(5000);
      t.element.readyState = 4;
      t.element.currentTime = 99.9;
      t.element.seeks = [];
      vi.advanceTimersByTime(5000);
      expect(t.element.seeks).toEqual([]);
      // A seek that never ends is a stall too, given longer than a standstill.
      t.element.currentTime = 40;
      t.element.seeking = true;
      t.element.seeks = [];
      vi.advanceTimersByTime(8000);
      expect(t.element.seeks).toEqual([]);
      vi.advanceTimersByTime(1000);
      expect(t.element.seeks).toEqual([40]);
      t.element.seeking = false;
      t.element.seeks = [];
      t.element.pause();
      vi.advanceTimersByTime(5000);
      expect(t.element.seeks).toEqual([]);
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the purr bumper", () => {
  test.each([
    [0, 0.18],
    [0.2, 0.18],
    [0.25, 0.18],
    [0.5, 0.36],
    [0.85, 0.612],
    [1, 0.7],
  ])("volume %d plays it at %d", (volume, expected) => {
    expect(bumperVolume(volume)).toBeCloseTo(expected, 10);
  });

  test("completes when it cannot start, and lets go of its file either way", async () => {
    const refused = new FakeMedia();
    refused.src = "blob:purr";
    refused.playFails = true;
    await playBumperOnce(refused, 1);
    expect(refused.src).toBe("");

    const played = new FakeMedia();
    played.src = "blob:purr";
    const done = playBumperOnce(played, 0.85);
    await Promise.resolve();
    expect(played.volume).toBeCloseTo(0.612);
    played.end();
    await done;
    expect([played.src, played.loads]).toEqual(["", 1]);
  });
});
