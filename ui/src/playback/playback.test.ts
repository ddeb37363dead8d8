import { signal } from "@preact/signals";
import { describe, expect, test, vi } from "vitest";
import { createQueue, type NewTrack, type Queue, type Track } from "../queue";
import { shuffledPlayOrder } from "../shuffle/play-order";
import type { HostSource } from "../bridge";
import { bumperVolume } from "./bumper";
import type { PlayOrder } from "./following";
import { AdvanceEvent, type FollowingSource, type MediaLike } from "./media";
import { createPlayback, playDelayMs, type AnalyserReader } from "./playback";

/** The engine as the page sees it, doing what the test tells it, when the test tells it. */
class FakeMedia extends EventTarget implements MediaLike {
  source: HostSource | null = null;
  volume = 1;
  paused = true;
  stalled = false;
  seeking = false;
  ended = false;
  duration = NaN;
  seeks: number[] = [];
  opens = 0;
  playFails = false;
  /** What runs on from the loaded source; a load forgets it, as the engine does. */
  next: FollowingSource | null = null;
  /** Every telling of the next entry, by its id. */
  told: (string | null)[] = [];
  private time = 0;

  get currentTime() {
    return this.time;
  }
  set currentTime(seconds: number) {
    this.time = seconds;
    this.ended = false;
    this.seeks.push(seconds);
  }
  async play() {
    if (this.playFails) throw new Error("nothing is loaded that can play");
    if (this.ended) this.time = 0;
    this.ended = false;
    if (this.paused) {
      this.paused = false;
      this.emit("play");
    }
  }
  pause() {
    if (!this.paused) {
      this.paused = true;
      this.stalled = false;
      this.emit("pause");
    }
  }
  open(source: HostSource | null) {
    this.opens++;
    this.source = source;
    this.next = null;
    this.paused = true;
    this.duration = NaN;
    this.time = 0;
  }
  setNext(next: FollowingSource | null) {
    this.next = next;
    this.told.push(next?.id ?? null);
  }
  /** Plays on from the end into the entry it was told, as the engine reports it. */
  runInto(duration = NaN) {
    const next = this.next;
    if (!next) throw new Error("nothing was told to follow");
    this.source = next.source;
    this.next = null;
    this.time = 0;
    this.duration = duration;
    this.dispatchEvent(new AdvanceEvent(next.id));
  }
  emit(type: string) {
    this.dispatchEvent(new Event(type));
  }
  /** Stands still while asked to play, or moves again, as the engine reports it. */
  stall(stalled: boolean) {
    this.stalled = stalled;
    this.emit(stalled ? "waiting" : "playing");
  }
  metadata(duration: number) {
    this.duration = duration;
    this.emit("loadedmetadata");
  }
  /** Plays to the end: the engine pauses, then reports the end. */
  end() {
    this.time = this.duration;
    this.ended = true;
    this.pause();
    this.emit("ended");
  }
}

const analyserStandIn: AnalyserReader = { source: "host" };

const entry = (id: string, extra: Partial<Track> = {}): NewTrack => ({
  id,
  name: id,
  path: `/m/${id}`,
  ...extra,
});

function setup(
  ids: string[] = ["a", "b", "c"],
  entries: NewTrack[] = ids.map((id) => entry(id)),
  orderOf?: (queue: Queue) => PlayOrder,
) {
  const queue = createQueue();
  const element = new FakeMedia();
  const timers: { ms: number; run: () => void }[] = [];
  const volume = signal(0.85);
  const purrBetweenSongs = signal(false);
  const purrs: { volume: number; end(): void; fail(): void }[] = [];
  const analysed: string[] = [];
  const openIntoQueue = vi.fn(async () => {});
  const uploads = new Map<string, (source: HostSource | null) => void>();
  queue.addTracks(entries);
  const playback = createPlayback({
    queue,
    volume,
    purrBetweenSongs,
    element,
    analyser: analyserStandIn,
    playPurr: (volume) =>
      new Promise<void>((resolve, reject) => {
        purrs.push({ volume, end: resolve, fail: () => reject(new Error("no purr")) });
      }),
    uploadedSourceOf: (track) => new Promise((resolve) => uploads.set(track.id, resolve)),
    analyzeTrack: (track) => analysed.push(track.id),
    openIntoQueue,
    order: orderOf?.(queue),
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
    timers,
    volume,
    purrBetweenSongs,
    purrs,
    analysed,
    openIntoQueue,
    uploads,
    playback,
    runTimers,
    current,
    settle,
  };
}

describe("binding the current track", () => {
  test("a new current entry loads its path, resets the time and starts its analysis", () => {
    const t = setup();
    expect(t.element.source).toEqual({ path: "/m/a" });
    expect(t.analysed).toEqual(["a"]);
    t.queue.setTrackDecoded("b", { duration: 42, peaks: [] });
    t.queue.selectTrack("b");
    expect(t.element.source).toEqual({ path: "/m/b" });
    expect(t.playback.duration.value).toBe(42);
    expect(t.playback.position.value).toBe(0);
    expect(t.analysed).toEqual(["a", "b"]);
  });

  test("selecting the current entry or changing other entries does not reload", () => {
    const t = setup();
    const opens = t.element.opens;
    t.queue.selectTrack("a");
    t.queue.setTrackStatus("a", "loading");
    t.queue.addTracks([entry("d")]);
    expect(t.element.opens).toBe(opens);
    expect(t.analysed).toEqual(["a"]);
  });

  test("an entry without a path plays its upload once it is there, unless another was picked", async () => {
    const picked = (id: string): NewTrack => ({ id, name: id });
    const t = setup([], [picked("p"), picked("q")]);
    expect(t.element.source).toBeNull();
    t.queue.selectTrack("q");
    t.uploads.get("p")?.({ upload: 1 });
    await t.settle();
    expect(t.element.source).toBeNull();
    t.uploads.get("q")?.({ upload: 2 });
    await t.settle();
    expect(t.element.source).toEqual({ upload: 2 });
  });

  test("metadata and time updates publish position, duration and progress", () => {
    const t = setup();
    t.element.metadata(200);
    t.element.currentTime = 50;
    t.element.emit("timeupdate");
    expect([t.playback.position.value, t.playback.duration.value]).toEqual([50, 200]);
    expect(t.playback.progress.value).toBe(0.25);
  });

  test("the volume preference is the engine's volume", () => {
    const t = setup();
    expect(t.element.volume).toBe(0.85);
    t.volume.value = 0.2;
    expect(t.element.volume).toBe(0.2);
  });

  test("a file the engine cannot play shows as failed, not playing, and the queue stays", async () => {
    const t = setup();
    await t.playback.togglePlay();
    expect(t.playback.playing.value).toBe(true);
    t.element.emit("error");
    expect(t.playback.playing.value).toBe(false);
    expect(t.queue.tracks.value.map((track) => track.status)).toEqual(["error", "idle", "idle"]);
    expect(t.current()).toBe("a");
    expect(t.timers).toEqual([]);
  });
});

describe("play requests", () => {
  test("playSoon plays after its delay; the first request publishes the analyser", async () => {
    const t = setup();
    t.playback.playSoon();
    expect(t.timers.map((timer) => timer.ms)).toEqual([playDelayMs]);
    expect(t.playback.analyser.value).toBeNull();
    t.runTimers();
    await t.settle();
    expect(t.element.paused).toBe(false);
    expect(t.playback.playing.value).toBe(true);
    expect(t.playback.analyser.value).toBe(analyserStandIn);
  });

  test("playNow asks the engine at once, the analyser published with it", async () => {
    const t = setup();
    t.playback.playNow();
    expect(t.timers).toEqual([]);
    await t.settle();
    expect(t.element.paused).toBe(false);
    expect(t.playback.analyser.value).toBe(analyserStandIn);
  });

  test("togglePlay with an empty queue opens files instead", async () => {
    const t = setup([]);
    await t.playback.togglePlay();
    expect(t.openIntoQueue).toHaveBeenCalledTimes(1);
    expect(t.playback.analyser.value).toBeNull();
  });

  test("togglePlay plays and pauses; after stop it plays from 0", async () => {
    const t = setup();
    await t.playback.togglePlay();
    expect(t.playback.playing.value).toBe(true);
    await t.playback.togglePlay();
    expect(t.playback.playing.value).toBe(false);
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

// A loaded machine starves the sound output now and then: the track stands still though it was
// asked to play. The view shows it paused; what the user does next goes by what was asked.
describe("a stalled track", () => {
  async function stalledWhilePlaying() {
    const t = setup();
    await t.playback.togglePlay();
    t.element.stall(true);
    return t;
  }

  test("shows paused while it stands still, and playing once it moves again", async () => {
    const t = await stalledWhilePlaying();
    expect([t.playback.playing.value, t.playback.heard.value]).toEqual([true, false]);
    t.element.stall(false);
    expect([t.playback.playing.value, t.playback.heard.value]).toEqual([true, true]);
  });

  test("a toggle pauses it, and the next one plays it", async () => {
    const t = await stalledWhilePlaying();
    await t.playback.togglePlay();
    expect([t.element.paused, t.playback.playing.value, t.playback.heard.value]).toEqual([
      true,
      false,
      false,
    ]);
    await t.playback.togglePlay();
    expect([t.element.paused, t.playback.heard.value]).toEqual([false, true]);
  });

  test("taking it out plays the one after it", async () => {
    const t = await stalledWhilePlaying();
    t.playback.removeEntry("a");
    t.runTimers();
    await t.settle();
    expect([t.element.source, t.element.paused]).toEqual([{ path: "/m/b" }, false]);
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

  test("a seek after metadata without a length runs at once, unclamped", () => {
    const t = setup();
    t.element.metadata(NaN);
    t.playback.seekToSeconds(1800);
    expect(t.element.seeks).toEqual([1800]);
  });

  test("a seek made with no source waits for the next track's metadata", () => {
    const t = setup([]);
    t.playback.seekToSeconds(12);
    t.queue.addTracks([entry("x")]);
    expect(t.element.source).toEqual({ path: "/m/x" });
    t.element.metadata(90);
    expect(t.element.currentTime).toBe(12);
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

  test("a single entry plays again from 0 without a purr, even when purrs are on", async () => {
    const t = setup(["solo"]);
    t.purrBetweenSongs.value = true;
    t.element.metadata(10);
    t.element.end();
    expect(t.current()).toBe("solo");
    expect(t.purrs).toEqual([]);
    t.runTimers();
    await t.settle();
    expect(t.element.currentTime).toBe(0);
    expect(t.element.paused).toBe(false);
  });

  test("with purrs on, the purr plays first, then the next entry", async () => {
    const t = setup();
    t.purrBetweenSongs.value = true;
    t.element.metadata(10);
    t.element.end();
    await t.settle();
    expect(t.purrs.map((purr) => purr.volume)).toEqual([bumperVolume(0.85)]);
    expect(t.current()).toBe("a");
    t.purrs[0]?.end();
    await t.settle();
    expect(t.current()).toBe("b");
  });

  test("a track picked while the purr plays stands", async () => {
    const t = setup();
    t.purrBetweenSongs.value = true;
    t.element.metadata(10);
    t.element.end();
    await t.settle();
    t.playback.selectAndPlay("c");
    t.purrs[0]?.fail();
    await t.settle();
    expect(t.current()).toBe("c");
  });
});

describe("running on into the next entry", () => {
  test.each([
    { queue: ["a", "b", "c"], current: "a", purr: false, told: "b" },
    { queue: ["a", "b", "c"], current: "c", purr: false, told: "a" },
    { queue: ["solo"], current: "solo", purr: false, told: "solo" },
    { queue: ["solo"], current: "solo", purr: true, told: "solo" },
    { queue: ["a", "b"], current: "a", purr: true, told: null },
  ])("$queue at $current with the purr $purr tells $told", ({ queue, current, purr, told }) => {
    const t = setup(queue);
    t.purrBetweenSongs.value = purr;
    t.queue.selectTrack(current);
    expect(t.element.source).toEqual({ path: `/m/${current}` });
    expect(t.element.next?.id ?? null).toBe(told);
  });

  test("the engine is told again when what follows changes, and only then", () => {
    const t = setup(["a", "b"]);
    t.queue.selectTrack("b");
    expect(t.element.next?.source).toEqual({ path: "/m/a" });
    const told = t.element.told.length;
    t.queue.setTrackStatus("a", "loading");
    t.queue.setTrackDecoded("b", { duration: 9, peaks: [] });
    expect(t.element.told.length).toBe(told);
    t.queue.addTracks([entry("c")]);
    expect(t.element.next?.id).toBe("c");
    t.purrBetweenSongs.value = true;
    expect(t.element.next).toBeNull();
    t.purrBetweenSongs.value = false;
    expect(t.element.next?.id).toBe("c");
  });

  test("a pick loads the picked entry, which forgets the next, then tells what follows it", () => {
    const t = setup();
    expect(t.element.next?.id).toBe("b");
    t.playback.selectAndPlay("c");
    expect(t.element.source).toEqual({ path: "/m/c" });
    expect(t.element.next?.id).toBe("a");
  });

  test("the entry run into becomes current without a load, and what follows it is told", async () => {
    const t = setup();
    t.queue.setTrackDecoded("b", { duration: 42, peaks: [] });
    await t.playback.togglePlay();
    t.element.metadata(10);
    t.element.currentTime = 9.9;
    t.element.emit("timeupdate");
    const opens = t.element.opens;
    t.element.runInto();
    expect(t.current()).toBe("b");
    expect(t.element.opens).toBe(opens);
    expect(t.analysed).toEqual(["a", "b"]);
    expect([t.playback.position.value, t.playback.duration.value]).toEqual([0, 42]);
    expect(t.playback.playing.value).toBe(true);
    expect(t.timers).toEqual([]);
    expect(t.element.next?.id).toBe("c");
    // The new entry's metadata is there with its stream: a seek goes at once.
    t.playback.seekToSeconds(5);
    expect(t.element.seeks.at(-1)).toBe(5);
  });

  test("a single entry runs into itself: it stays current, starts over, and is told again", () => {
    const t = setup(["solo"]);
    t.element.metadata(10);
    t.element.currentTime = 9.9;
    t.element.emit("timeupdate");
    t.element.runInto(10);
    expect(t.current()).toBe("solo");
    expect([t.playback.position.value, t.playback.duration.value]).toEqual([0, 10]);
    expect(t.element.next?.id).toBe("solo");
  });

  test("an entry without a path is told once its upload is there, unless the choice moved on", async () => {
    const picked = (id: string): NewTrack => ({ id, name: id });
    const t = setup([], [entry("a"), picked("p"), picked("q")]);
    expect(t.element.next).toBeNull();
    t.uploads.get("p")?.({ upload: 1 });
    await t.settle();
    expect(t.element.next).toEqual({ id: "p", source: { upload: 1 } });

    t.queue.selectTrack("p");
    t.uploads.get("p")?.({ upload: 1 });
    await t.settle();
    // The choice moves on from q before its upload is there.
    t.purrBetweenSongs.value = true;
    t.uploads.get("q")?.({ upload: 2 });
    await t.settle();
    expect(t.element.next).toBeNull();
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

  test("a purr that fails does not fail the caller", async () => {
    const t = setup();
    const purr = t.playback.playPurrBumper();
    t.purrs[0]?.fail();
    await expect(purr).resolves.toBeUndefined();
  });
});

describe("taking an entry out of the queue", () => {
  test.each([
    { queue: ["a", "b", "c"], current: "b", remove: "b", left: ["a", "c"], then: "c" },
    { queue: ["a", "b", "c"], current: "c", remove: "c", left: ["a", "b"], then: "a" },
    { queue: ["a", "b", "c"], current: "a", remove: "c", left: ["a", "b"], then: "a" },
    { queue: ["solo"], current: "solo", remove: "solo", left: [], then: null },
    { queue: ["a", "b"], current: "a", remove: "nope", left: ["a", "b"], then: "a" },
  ])("$remove from $queue at $current leaves $left at $then", (row) => {
    const t = setup(row.queue);
    t.queue.selectTrack(row.current);
    t.playback.removeEntry(row.remove);
    expect(t.queue.tracks.value.map((track) => track.id)).toEqual(row.left);
    expect(t.current()).toBe(row.then);
  });

  test("the current entry going while it plays plays the one after it", async () => {
    const t = setup();
    await t.playback.togglePlay();
    t.playback.removeEntry("a");
    expect(t.element.source).toEqual({ path: "/m/b" });
    t.runTimers();
    await t.settle();
    expect(t.element.paused).toBe(false);
    expect(t.playback.playing.value).toBe(true);
  });

  test("the current entry going while paused loads the one after it and stays paused", () => {
    const t = setup();
    t.playback.removeEntry("a");
    t.runTimers();
    expect(t.element.source).toEqual({ path: "/m/b" });
    expect(t.element.paused).toBe(true);
  });

  test("the last entry going empties the engine, and the same file queued again loads", async () => {
    const t = setup(["solo"]);
    await t.playback.togglePlay();
    t.element.metadata(10);
    t.playback.removeEntry("solo");
    expect(t.element.source).toBeNull();
    expect(t.playback.playing.value).toBe(false);
    expect(t.playback.duration.value).toBe(0);
    t.queue.addTracks([entry("solo")]);
    expect(t.element.source).toEqual({ path: "/m/solo" });
  });
});

describe("in a shuffled order", () => {
  // Chance always takes its first choice: from a, the first round is a, c, d, b, and the one
  // after it c, b, d, a.
  const firstChoice = () => 0;
  function shuffledSetup() {
    const shuffle = signal(true);
    let order: ReturnType<typeof shuffledPlayOrder> | undefined;
    const t = setup(["a", "b", "c", "d"], undefined, (queue) => {
      order = shuffledPlayOrder(queue, shuffle, firstChoice);
      return order.order;
    });
    return { ...t, shuffle, dispose: () => order?.dispose() };
  }

  test("next, the end of a track and running on follow the order; the engine is told ahead", () => {
    const t = shuffledSetup();
    expect(t.element.next?.id).toBe("c");
    t.playback.playNext();
    expect([t.current(), t.element.next?.id]).toEqual(["c", "d"]);
    t.element.metadata(10);
    t.element.end();
    expect([t.current(), t.element.next?.id]).toEqual(["d", "b"]);
    t.element.runInto();
    // The last of the round: the next round is drawn at once, so what follows is told.
    expect([t.current(), t.element.next?.id]).toEqual(["b", "c"]);
    t.element.runInto();
    expect([t.current(), t.element.next?.id]).toEqual(["c", "b"]);
    t.dispose();
  });

  test("the current entry taken out hands over to the next in the order, loaded once", () => {
    const t = shuffledSetup();
    const opens = t.element.opens;
    t.playback.removeEntry("a");
    expect(t.queue.tracks.value.map((track) => track.id)).toEqual(["b", "c", "d"]);
    expect(t.current()).toBe("c");
    expect(t.element.opens).toBe(opens + 1);
    t.dispose();
  });

  test("an entry added joins the rest of the round; changes to entries leave what was told", () => {
    const t = shuffledSetup();
    const told = t.element.told.length;
    t.queue.setTrackStatus("c", "loading");
    t.queue.setTrackDecoded("d", { duration: 9, peaks: [] });
    expect(t.element.told.length).toBe(told);
    // First choice: right after the current entry.
    t.queue.addTracks([entry("e")]);
    expect(t.element.next?.id).toBe("e");
    for (const to of ["e", "c", "d", "b"]) {
      t.playback.playNext();
      expect(t.current()).toBe(to);
    }
    t.dispose();
  });

  test.each([
    { time: 2, to: "c" },
    { time: 3.01, to: "d" },
  ])("previous at $time s goes to $to", ({ time, to }) => {
    const t = shuffledSetup();
    t.playback.playNext();
    t.playback.playNext();
    t.element.metadata(100);
    t.element.currentTime = time;
    t.playback.playPrevious();
    expect(t.current()).toBe(to);
    t.dispose();
  });

  test("with purrs on, the purr plays and then the next entry of the order", async () => {
    const t = shuffledSetup();
    t.purrBetweenSongs.value = true;
    expect(t.element.next).toBeNull();
    t.element.metadata(10);
    t.element.end();
    await t.settle();
    expect([t.purrs.length, t.current()]).toEqual([1, "a"]);
    t.purrs[0]?.end();
    await t.settle();
    expect(t.current()).toBe("c");
    t.dispose();
  });

  test("turned off, it goes on in queue order from the current entry", () => {
    const t = shuffledSetup();
    t.playback.playNext();
    expect(t.current()).toBe("c");
    t.shuffle.value = false;
    t.playback.playNext();
    t.playback.playNext();
    expect([t.current(), t.element.next?.id]).toEqual(["a", "b"]);
    t.dispose();
  });
});
