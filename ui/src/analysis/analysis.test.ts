import { describe, expect, test, vi } from "vitest";
import { installFakeHost } from "../bridge/fake-host";
import { createQueue, type DecodedAudio, type NewTrack } from "../queue";
import { createAnalysis } from "./analyze";
import { decodeOnHost, decodeTrack } from "./decode";
import { computePeaks } from "./peaks";

const buffer = (...channels: number[][]) => ({
  numberOfChannels: channels.length,
  length: channels[0]?.length ?? 0,
  getChannelData: (c: number) => Float32Array.from(channels[c] ?? []),
});
const floors = (n: number) => Array<number>(n).fill(0.04);

describe("computePeaks", () => {
  test("four frames: one per bucket, the rest empty", () => {
    expect(computePeaks(buffer([0.5, -1, 0.25, 0]))).toEqual([0.5, 1, 0.25, 0.04, ...floors(92)]);
  });

  test("silence and no frames give the floor everywhere", () => {
    expect(computePeaks(buffer(new Array(1000).fill(0)))).toEqual(floors(96));
    expect(computePeaks(buffer([]))).toEqual(floors(96));
  });

  test("two channels average their absolute samples; NaN counts as 0", () => {
    // Frame means 0.4 and 0.2, read back from 32-bit samples.
    const [first, second] = computePeaks(buffer([0.2, NaN], [-0.6, 0.4]));
    expect(first).toBe(1);
    expect(second).toBeCloseTo(0.5, 6);
  });

  test("buckets take the loudest frame; frames past 96 whole buckets are left out", () => {
    // 200 frames: buckets of 2, the last 8 frames unread.
    const samples = Array<number>(200).fill(0);
    samples[1] = 0.5;
    samples[10] = 0.25;
    samples[199] = 1;
    const peaks = computePeaks(buffer(samples));
    expect(peaks[0]).toBe(1);
    expect(peaks[5]).toBe(0.5);
    expect(peaks.filter((peak) => peak > 0.04)).toHaveLength(2);
  });

  test("quiet audio is not stretched to full height", () => {
    const peaks = computePeaks(buffer([0.0005, 0.0002]));
    expect(peaks[0]).toBeCloseTo(0.5);
    expect(peaks[1]).toBeCloseTo(0.2);
  });
});

describe("decoders", () => {
  test("a response that is not OK fails with its status", async () => {
    vi.stubGlobal("fetch", async () => new Response("no", { status: 403 }));
    const context = { decodeAudioData: vi.fn() } as unknown as BaseAudioContext;
    await expect(decodeTrack("http://x/a.mp3", context)).rejects.toThrow(
      "Could not read audio: 403",
    );
    expect(context.decodeAudioData).not.toHaveBeenCalled();
  });

  test("the page decodes a copy of the bytes at the context's rate", async () => {
    vi.stubGlobal("fetch", async () => new Response(new Uint8Array([1, 2, 3])));
    const decodeAudioData = vi.fn(async (bytes: ArrayBuffer) => {
      expect(bytes.byteLength).toBe(3);
      return { ...buffer([1, 0.5]), duration: 2 / 44100 } as unknown as AudioBuffer;
    });
    const decoded = await decodeTrack("blob:x", { decodeAudioData } as unknown as BaseAudioContext);
    expect(decoded).toEqual({ duration: 2 / 44100, peaks: [1, 0.5, ...floors(94)] });
  });

  test("the host is asked with the path and rate; a malformed answer is a failure", async () => {
    const answers: unknown[] = [
      { duration: 3, peaks: floors(96) },
      { duration: 3, peaks: floors(95) },
      { duration: -1, peaks: floors(96) },
      { duration: 3, peaks: [2, ...floors(95)] },
    ];
    const host = installFakeHost({ decode_audio_file: () => answers.shift() });
    expect(await decodeOnHost("/m/a.flac", 48000)).toEqual({ duration: 3, peaks: floors(96) });
    expect(host.calls[0]).toEqual({
      cmd: "decode_audio_file",
      args: { path: "/m/a.flac", sampleRate: 48000 },
    });
    for (let i = 0; i < 3; i++) await expect(decodeOnHost("/m/a.flac", 48000)).rejects.toThrow();
  });
});

describe("analyzeTrack", () => {
  const decoded = (duration: number): DecodedAudio => ({ duration, peaks: floors(96) });

  function setup(entries: NewTrack[]) {
    const queue = createQueue();
    queue.addTracks(entries);
    const pending = new Map<string, { resolve(d: DecodedAudio): void; reject(e: Error): void }>();
    const wait = (key: string) =>
      new Promise<DecodedAudio>((resolve, reject) => pending.set(key, { resolve, reject }));
    const decodeInPage = vi.fn((url: string) => wait(url));
    const decodeByHost = vi.fn((path: string) => wait(path));
    const shown: [string, number][] = [];
    const analysis = createAnalysis({
      queue,
      audioContext: () => ({ sampleRate: 44100 }) as BaseAudioContext,
      onDecodedCurrent: (id, duration) => shown.push([id, duration]),
      decodeInPage,
      decodeByHost,
    });
    const status = () => queue.tracks.value.map((track) => track.status);
    const track = (i: number) => queue.tracks.value[i]!;
    return { queue, pending, decodeInPage, decodeByHost, shown, analysis, status, track };
  }

  const pathEntry: NewTrack = { id: "p", name: "a.flac", path: "/m/a.flac", url: "http://h/a" };
  const fileEntry: NewTrack = { id: "f", name: "b.mp3", url: "blob:b" };

  test("loading, then ready with the result; host paths go to the host, files stay in the page", async () => {
    const t = setup([pathEntry, fileEntry]);
    const first = t.analysis.analyzeTrack(t.track(0));
    const second = t.analysis.analyzeTrack(t.track(1));
    expect(t.status()).toEqual(["loading", "loading"]);
    expect(t.decodeByHost).toHaveBeenCalledWith("/m/a.flac", 44100);
    expect(t.decodeInPage).toHaveBeenCalledWith("blob:b", expect.anything());
    t.pending.get("/m/a.flac")?.resolve(decoded(12));
    t.pending.get("blob:b")?.resolve(decoded(5));
    await Promise.all([first, second]);
    expect(t.status()).toEqual(["ready", "ready"]);
    expect(t.track(0).decoded).toEqual(decoded(12));
    // Only the entry that is still current shows its duration.
    expect(t.shown).toEqual([["p", 12]]);
  });

  test("a loading or analysed entry is not analysed again; a failed one is", async () => {
    const t = setup([pathEntry]);
    const running = t.analysis.analyzeTrack(t.track(0));
    await t.analysis.analyzeTrack(t.track(0));
    expect(t.decodeByHost).toHaveBeenCalledTimes(1);
    t.pending.get("/m/a.flac")?.reject(new Error("Could not read audio: 403"));
    await running;
    expect(t.status()).toEqual(["error"]);
    expect(t.track(0).decoded).toBeUndefined();

    const again = t.analysis.analyzeTrack(t.track(0));
    expect(t.decodeByHost).toHaveBeenCalledTimes(2);
    t.pending.get("/m/a.flac")?.resolve(decoded(3));
    await again;
    await t.analysis.analyzeTrack(t.track(0));
    expect(t.decodeByHost).toHaveBeenCalledTimes(2);
    expect(t.status()).toEqual(["ready"]);
  });

  test("an analysis outlives a change of the current entry and writes only its own", async () => {
    const t = setup([pathEntry, fileEntry]);
    const running = t.analysis.analyzeTrack(t.track(0));
    t.queue.selectTrack("f");
    t.pending.get("/m/a.flac")?.resolve(decoded(7));
    await running;
    expect(t.status()).toEqual(["ready", "idle"]);
    expect(t.shown).toEqual([]);
  });
});
