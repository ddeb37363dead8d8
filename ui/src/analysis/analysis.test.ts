import { afterEach, describe, expect, test, vi } from "vitest";
import type { HostSource } from "../bridge";
import { installFakeHost } from "../../test/fake-host";
import { createQueue, type DecodedAudio, type NewTrack } from "../queue";
import { backgroundLandingMs, createAnalysis } from "./analyze";
import { decodeOnHost } from "./decode";
import { knownBatch, knownOnHost } from "./known";

const floors = (n: number) => Array<number>(n).fill(0.04);
// The bars as the page keeps them: 32-bit floats, not an array of numbers.
const keptFloors = (n: number) => Float32Array.from(floors(n));

describe("decodeOnHost", () => {
  test("asks the host with the source alone, at the file's own rate, or in the background", async () => {
    const host = installFakeHost({ decode_audio_file: () => ({ duration: 3, peaks: floors(96) }) });
    expect(await decodeOnHost({ path: "/m/a.flac" })).toEqual({
      duration: 3,
      peaks: keptFloors(96),
    });
    expect(await decodeOnHost({ upload: 4 })).toEqual({ duration: 3, peaks: keptFloors(96) });
    await decodeOnHost({ path: "/m/b.flac" }, true);
    expect(host.calls).toEqual([
      { cmd: "decode_audio_file", args: { path: "/m/a.flac" } },
      { cmd: "decode_audio_file", args: { upload: 4 } },
      { cmd: "decode_audio_file", args: { path: "/m/b.flac", background: true } },
    ]);
  });

  test.each([
    {
      case: "tags and a cover",
      answered: {
        tags: { title: "So What", artist: "Miles Davis", album: "Kind of Blue", trackNumber: 1 },
        cover: "/c/covers/ab.jpg",
      },
      kept: {
        tags: { title: "So What", artist: "Miles Davis", album: "Kind of Blue", trackNumber: 1 },
        cover: "/c/covers/ab.jpg",
      },
    },
    { case: "no tags", answered: { tags: {} }, kept: {} },
    {
      case: "members of the wrong kind, each left out alone",
      answered: {
        tags: { title: 7, artist: "", album: "Blue", trackNumber: 1.5 },
        cover: "covers/ab.jpg",
      },
      kept: { tags: { album: "Blue" } },
    },
    { case: "tags that are no object", answered: { tags: "So What", cover: 3 }, kept: {} },
    { case: "a track number of 0", answered: { tags: { trackNumber: 0 } }, kept: {} },
  ])("an answer with $case keeps what is usable", async ({ answered, kept }) => {
    installFakeHost({
      decode_audio_file: () => ({ duration: 3, peaks: floors(96), ...answered }),
    });
    expect(await decodeOnHost({ path: "/m/a.flac" })).toEqual({
      duration: 3,
      peaks: keptFloors(96),
      ...kept,
    });
  });

  test.each([
    ["95 peaks", { duration: 3, peaks: floors(95) }],
    ["a negative duration", { duration: -1, peaks: floors(96) }],
    ["an endless duration", { duration: Infinity, peaks: floors(96) }],
    ["a peak above 1", { duration: 3, peaks: [2, ...floors(95)] }],
    ["a peak below the floor", { duration: 3, peaks: [0, ...floors(95)] }],
    ["no object", null],
  ])("an answer with %s is a failure", async (_, answer) => {
    installFakeHost({ decode_audio_file: () => answer });
    await expect(decodeOnHost({ path: "/m/a.flac" })).rejects.toThrow();
  });
});

describe("analyzeTrack", () => {
  const decoded = (duration: number): DecodedAudio => ({ duration, peaks: floors(96) });
  const key = (source: HostSource) => ("path" in source ? source.path : `upload ${source.upload}`);

  function setup(entries: NewTrack[], sources: Record<string, HostSource | null> = {}) {
    const queue = createQueue();
    queue.addTracks(entries);
    const pending = new Map<string, { resolve(d: DecodedAudio): void; reject(e: Error): void }>();
    const decode = vi.fn(
      (source: HostSource, _background: boolean) =>
        new Promise<DecodedAudio>((resolve, reject) =>
          pending.set(key(source), { resolve, reject }),
        ),
    );
    const sourceOf = vi.fn(async ({ id, path }: NewTrack) =>
      id in sources ? (sources[id] ?? null) : path === undefined ? null : { path },
    );
    const shown: [string, number][] = [];
    const analysis = createAnalysis({
      queue,
      onDecodedCurrent: (id, duration) => shown.push([id, duration]),
      sourceOf,
      decode,
    });
    const status = () => queue.tracks.value.map((track) => track.status);
    const track = (i: number) => queue.tracks.value[i]!;
    // Lets the source lookups settle, so the decodes have been asked for.
    const settle = () => new Promise((resolve) => setTimeout(resolve));
    return { queue, pending, decode, sourceOf, shown, analysis, status, track, settle };
  }

  const pathEntry: NewTrack = { id: "p", name: "a.flac", path: "/m/a.flac" };
  const fileEntry: NewTrack = { id: "f", name: "b.mp3" };

  test("loading, then ready with the result; paths and uploads both go to the host", async () => {
    const t = setup([pathEntry, fileEntry], { f: { upload: 7 } });
    const first = t.analysis.analyzeTrack(t.track(0));
    const second = t.analysis.analyzeTrack(t.track(1));
    expect(t.status()).toEqual(["loading", "loading"]);
    await t.settle();
    expect(t.decode.mock.calls).toEqual([
      [{ path: "/m/a.flac" }, false],
      [{ upload: 7 }, false],
    ]);
    t.pending.get("/m/a.flac")?.resolve(decoded(12));
    t.pending.get("upload 7")?.resolve(decoded(5));
    await Promise.all([first, second]);
    expect(t.status()).toEqual(["ready", "ready"]);
    expect(t.track(1).decoded).toEqual(decoded(5));
    // Only the entry that is still current shows its duration.
    expect(t.shown).toEqual([["p", 12]]);
  });

  test("an entry the host cannot read ends in error without a decode, and is tried again", async () => {
    const t = setup([fileEntry], { f: null });
    await t.analysis.analyzeTrack(t.track(0));
    expect(t.status()).toEqual(["error"]);
    expect(t.decode).not.toHaveBeenCalled();
    await t.analysis.analyzeTrack(t.track(0));
    expect(t.sourceOf).toHaveBeenCalledTimes(2);
  });

  test("a loading or analysed entry is not analysed again; a failed one is", async () => {
    const t = setup([pathEntry]);
    const running = t.analysis.analyzeTrack(t.track(0));
    await t.analysis.analyzeTrack(t.track(0));
    await t.settle();
    expect(t.decode).toHaveBeenCalledTimes(1);
    t.pending.get("/m/a.flac")?.reject(new Error("cannot decode the file"));
    await running;
    expect(t.status()).toEqual(["error"]);
    expect(t.track(0).decoded).toBeUndefined();

    const again = t.analysis.analyzeTrack(t.track(0));
    await t.settle();
    expect(t.decode).toHaveBeenCalledTimes(2);
    t.pending.get("/m/a.flac")?.resolve(decoded(3));
    await again;
    await t.analysis.analyzeTrack(t.track(0));
    expect(t.decode).toHaveBeenCalledTimes(2);
    expect(t.status()).toEqual(["ready"]);
  });

  test("an analysis outlives a change of the current entry and writes only its own", async () => {
    const t = setup([pathEntry, fileEntry]);
    const running = t.analysis.analyzeTrack(t.track(0));
    t.queue.selectTrack("f");
    await t.settle();
    t.pending.get("/m/a.flac")?.resolve(decoded(7));
    await running;
    expect(t.status()).toEqual(["ready", "idle"]);
    expect(t.shown).toEqual([]);
  });
});

describe("analyzeInBackground", () => {
  const decoded = (duration: number): DecodedAudio => ({ duration, peaks: floors(96) });
  const entry = (name: string): NewTrack => ({ id: name, name, path: `/m/${name}` });

  function setup(names: string[]) {
    vi.useFakeTimers();
    const queue = createQueue();
    queue.addTracks(names.map(entry));
    const pending = new Map<string, { resolve(d: DecodedAudio): void; reject(e: Error): void }>();
    const decode = vi.fn(
      (source: HostSource, _background: boolean) =>
        new Promise<DecodedAudio>((resolve, reject) =>
          pending.set("path" in source ? source.path : "", { resolve, reject }),
        ),
    );
    const shown: [string, number][] = [];
    const analysis = createAnalysis({
      queue,
      onDecodedCurrent: (id, duration) => shown.push([id, duration]),
      sourceOf: async ({ path }) => (path === undefined ? null : { path }),
      decode,
    });
    // Every change of the list, as the window would redraw it.
    const changes: string[][] = [];
    queue.tracks.subscribe((tracks) => changes.push(tracks.map((track) => track.status)));
    const track = (i: number) => queue.tracks.value[i]!;
    const flush = () => vi.advanceTimersByTimeAsync(0);
    return { queue, pending, decode, shown, analysis, changes, track, flush };
  }

  afterEach(() => vi.useRealTimers());

  test("outcomes show no loading and land together in one change a moment later", async () => {
    const t = setup(["a.flac", "b.flac", "c.flac"]);
    const runs = [0, 1, 2].map((i) => t.analysis.analyzeInBackground(t.track(i)));
    await t.flush();
    t.pending.get("/m/a.flac")?.resolve(decoded(4));
    t.pending.get("/m/b.flac")?.reject(new Error("cannot decode the file"));
    t.pending.get("/m/c.flac")?.resolve(decoded(6));
    await Promise.all(runs);
    expect(t.decode.mock.calls.map(([, background]) => background)).toEqual([true, true, true]);
    expect(t.changes).toEqual([["idle", "idle", "idle"]]);

    await vi.advanceTimersByTimeAsync(backgroundLandingMs);
    expect(t.changes).toEqual([
      ["idle", "idle", "idle"],
      ["ready", "error", "ready"],
    ]);
    // The first entry is current from the start.
    expect(t.shown).toEqual([["a.flac", 4]]);
  });

  test("an entry picked while it is analysed is decoded once and lands at once", async () => {
    const t = setup(["a.flac"]);
    const background = t.analysis.analyzeInBackground(t.track(0));
    await t.flush();
    const picked = t.analysis.analyzeTrack(t.track(0));
    expect(t.track(0).status).toBe("loading");
    t.pending.get("/m/a.flac")?.resolve(decoded(4));
    await Promise.all([picked, background]);
    expect(t.track(0).status).toBe("ready");
    await vi.advanceTimersByTimeAsync(backgroundLandingMs);
    expect(t.decode).toHaveBeenCalledTimes(1);
    expect(t.changes.map((statuses) => statuses[0])).toEqual(["idle", "loading", "ready"]);
  });

  test("an entry picked while its outcome waits takes it at once; a waiting failure is retried", async () => {
    const t = setup(["a.flac", "b.flac"]);
    const runs = [0, 1].map((i) => t.analysis.analyzeInBackground(t.track(i)));
    await t.flush();
    t.pending.get("/m/a.flac")?.resolve(decoded(4));
    t.pending.get("/m/b.flac")?.reject(new Error("cannot decode the file"));
    await Promise.all(runs);

    t.queue.selectTrack("b.flac");
    await t.analysis.analyzeTrack(t.track(0));
    expect(t.track(0).status).toBe("ready");
    const retried = t.analysis.analyzeTrack(t.track(1));
    await t.flush();
    expect(t.decode).toHaveBeenCalledTimes(3);
    t.pending.get("/m/b.flac")?.resolve(decoded(5));
    await retried;
    expect(t.shown).toEqual([["b.flac", 5]]);
    await vi.advanceTimersByTimeAsync(backgroundLandingMs);
    expect(t.queue.tracks.value.map((track) => track.decoded?.duration)).toEqual([4, 5]);
  });
});

describe("recallKnown", () => {
  const decoded = (duration: number): DecodedAudio => ({ duration, peaks: floors(96) });

  function setup(count: number, known: (path: string) => DecodedAudio | null) {
    const queue = createQueue();
    queue.addResolvedFiles(
      Array.from({ length: count }, (_, i) => ({ path: `/m/${i}.flac`, name: `${i}.flac` })),
      false,
    );
    const asked: number[] = [];
    const shown: [string, number][] = [];
    const analysis = createAnalysis({
      queue,
      sourceOf: async ({ path }) => (path === undefined ? null : { path }),
      onDecodedCurrent: (id, duration) => shown.push([id, duration]),
      known: async (paths) => {
        asked.push(paths.length);
        return paths.map(known);
      },
      decode: () => Promise.reject(new Error("nothing is decoded")),
    });
    const changes: unknown[] = [];
    queue.tracks.subscribe((tracks) => changes.push(tracks));
    changes.length = 0;
    return { queue, analysis, asked, shown, changes };
  }

  test("a long queue is asked about in parts, each landing in one change", async () => {
    const t = setup(knownBatch * 2 + 1, (path) => (path === "/m/1.flac" ? null : decoded(7)));
    await t.analysis.recallKnown(t.queue.tracks.value);
    expect(t.asked).toEqual([knownBatch, knownBatch, 1]);
    expect(t.changes).toHaveLength(3);
    const tracks = t.queue.tracks.value;
    expect(tracks.filter((track) => track.status === "ready")).toHaveLength(tracks.length - 1);
    expect(tracks.find((track) => track.path === "/m/1.flac")?.status).toBe("idle");
    // The first entry is current: its length is shown.
    expect(t.shown).toEqual([[tracks[0]!.id, 7]]);
  });

  test("an entry analysed meanwhile keeps its own outcome; a failed question changes nothing", async () => {
    const t = setup(2, () => decoded(7));
    const [first, second] = t.queue.tracks.value;
    t.queue.setTrackDecoded(first!.id, decoded(3));
    await t.analysis.recallKnown([first!, second!]);
    expect(t.queue.tracks.value.map((track) => track.decoded?.duration)).toEqual([3, 7]);

    const failing = createAnalysis({
      queue: t.queue,
      sourceOf: async ({ path }) => (path === undefined ? null : { path }),
      known: () => Promise.reject(new Error("no host")),
    });
    const before = t.queue.tracks.value;
    await failing.recallKnown(before);
    expect(t.queue.tracks.value).toBe(before);
  });
});

describe("knownOnHost", () => {
  // The host writes the same example (analysis_cache_test.cpp): 4095, 2048 and 164 of 4095.
  const bars = "__gACk" + "Ck".repeat(93);

  test("reads the bars the host sends as text, and each answer as a decode's", async () => {
    const host = installFakeHost({
      known_analyses: () => [
        { duration: 61.5, bars, tags: { title: "A" }, cover: "/c/covers/ab.jpg" },
        null,
        { duration: 3, bars: bars.slice(2) },
        { duration: 3, bars: "!" + bars.slice(1) },
        { duration: -1, bars },
      ],
    });
    const known = await knownOnHost(["/m/a", "/m/b", "/m/c", "/m/d", "/m/e"]);
    expect(host.calls).toEqual([
      { cmd: "known_analyses", args: { paths: ["/m/a", "/m/b", "/m/c", "/m/d", "/m/e"] } },
    ]);
    expect(known.slice(1)).toEqual([null, null, null, null]);
    expect(known[0]?.tags).toEqual({ title: "A" });
    expect(known[0]?.cover).toBe("/c/covers/ab.jpg");
    const peaks = known[0]?.peaks ?? [];
    expect(peaks).toHaveLength(96);
    expect(peaks[0]).toBe(1);
    expect(peaks[1]).toBeCloseTo(0.5, 3);
    expect(peaks[2]).toBeCloseTo(0.04, 3);
    expect(Math.min(...Array.from(peaks))).toBeGreaterThanOrEqual(0.04);
  });

  test("an answer of another length than the question is none", async () => {
    installFakeHost({ known_analyses: () => [{ duration: 3, bars }] });
    expect(await knownOnHost(["/m/a", "/m/b"])).toEqual([null, null]);
  });
});

test("a decode answered after the kept analysis landed changes nothing", async () => {
  const queue = createQueue();
  queue.addResolvedFiles([{ path: "/m/a.flac", name: "a.flac" }], false);
  let answer: (decoded: DecodedAudio) => void = () => {};
  const analysis = createAnalysis({
    queue,
    sourceOf: async ({ path }) => (path === undefined ? null : { path }),
    known: async () => [{ duration: 7, peaks: floors(96) }],
    decode: () => new Promise<DecodedAudio>((resolve) => (answer = resolve)),
  });
  const track = queue.tracks.value[0]!;
  const analysed = analysis.analyzeTrack(track);
  await analysis.recallKnown([track]);
  const landed = queue.tracks.value;
  expect(landed[0]?.decoded?.duration).toBe(7);
  answer({ duration: 7.001, peaks: floors(96) });
  await analysed;
  expect(queue.tracks.value).toBe(landed);
});
