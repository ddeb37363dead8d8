import { describe, expect, test, vi } from "vitest";
import { createQueue } from "../queue";
import { readNumber } from "./number";
import { looksLikeOwnExecutable, normalizeArgs, parseLaunchRequest } from "./parse";
import { seekDelayMs } from "../playback/actions";
import { createLaunchRequests, listPaths, type LaunchDeps } from "./run";
import { installFakeEvents, installFakeHost, listingAnswer } from "../../test/fake-host";
import { openingNotice } from "../opening";
import { createScope } from "../shared";
import { startLaunchRequests } from "./start";
import type { CliRequest } from "./types";

describe("readNumber", () => {
  test.each([
    ["90", 90],
    ["-2.5", -2.5],
    ["+4", 4],
    ["0x10", 16],
    ["0B11", 3],
    ["0o7", 7],
    [" 12 ", 12],
    [" ", 0],
    [".5", 0.5],
    ["5.", 5],
    ["1e3", 1000],
    ["1E-2", 0.01],
    ["-0x10", null],
    ["Infinity", null],
    ["-Infinity", null],
    ["1e400", null],
    ["12abc", null],
    ["abc", null],
    ["1,5", null],
  ])("%j reads as %j", (text, value) => {
    expect(readNumber(text)).toBe(value);
  });
});

describe("looksLikeOwnExecutable", () => {
  test.each([
    ["/usr/bin/quorl-player", true],
    ["QUORL-PLAYER", true],
    ["C:\\Apps\\QuorlPlayer.exe", true],
    ["/opt/quorlplayer/bin/run", true],
    ["quorlplayer", true],
    ["song.mp3", false],
    ["/music/quorl-player-live.mp3", true],
    ["my-quorl-player-notes", false],
  ])("%j: %j", (arg, expected) => {
    expect(looksLikeOwnExecutable(arg)).toBe(expected);
  });
});

describe("normalizeArgs", () => {
  test.each([
    { args: [], out: [] },
    { args: ["", ""], out: [] },
    { args: ["/usr/bin/quorl-player", "play", "a.mp3"], out: ["play", "a.mp3"] },
    { args: ["/usr/bin/quorl-player", "", "NEXT"], out: ["NEXT"] },
    { args: ["/usr/bin/quorl-player", "a.mp3"], out: ["/usr/bin/quorl-player", "a.mp3"] },
    { args: ["/usr/bin/quorl-player"], out: ["/usr/bin/quorl-player"] },
    { args: ["notes.txt", "play"], out: ["notes.txt", "play"] },
    // A verb first stays a verb, even when it also passes the executable test.
    { args: ["play", "next"], out: ["play", "next"] },
  ])("$args", ({ args, out }) => {
    expect(normalizeArgs(args)).toEqual(out);
  });
});

describe("parseLaunchRequest", () => {
  test.each([
    { args: [], action: null },
    { args: ["", ""], action: null },
    { args: ["/usr/bin/quorl-player"], action: { type: "play", paths: ["/usr/bin/quorl-player"] } },
    { args: ["a.mp3", "b.flac"], action: { type: "play", paths: ["a.mp3", "b.flac"] } },
    { args: ["PLAY", "a.mp3"], action: { type: "play", paths: ["a.mp3"] } },
    { args: ["Play"], action: { type: "toggle" } },
    { args: ["add"], action: null },
    { args: ["add", "a.mp3"], action: { type: "queue", paths: ["a.mp3"] } },
    { args: ["open", "a", "b"], action: { type: "queue", paths: ["a", "b"] } },
    { args: ["queue", "a"], action: { type: "queue", paths: ["a"] } },
    { args: ["pause", "x"], action: { type: "pause" } },
    { args: ["toggle"], action: { type: "toggle" } },
    { args: ["next"], action: { type: "next" } },
    { args: ["prev"], action: { type: "previous" } },
    { args: ["Previous"], action: { type: "previous" } },
    { args: ["stop"], action: { type: "stop" } },
    { args: ["purr"], action: { type: "purr" } },
    { args: ["ff", "10"], action: { type: "skip", seconds: 10, paths: [] } },
    { args: ["ff", "-10"], action: { type: "skip", seconds: 10, paths: [] } },
    { args: ["ff", "0x10", "a.mp3"], action: { type: "skip", seconds: 16, paths: ["a.mp3"] } },
    { args: ["skip", "5"], action: { type: "skip", seconds: 5, paths: [] } },
    { args: ["rew", "10"], action: { type: "skip", seconds: -10, paths: [] } },
    { args: ["rew", "-10"], action: { type: "skip", seconds: -10, paths: [] } },
    { args: ["skip"], action: null },
    { args: ["ff", "forward"], action: null },
    { args: ["seek", "90"], action: { type: "seek", seconds: 90, paths: [] } },
    { args: ["seek", "0"], action: { type: "seek", seconds: 0, paths: [] } },
    { args: ["seek", "30", "a.mp3"], action: { type: "seek", seconds: 30, paths: ["a.mp3"] } },
    { args: ["seek", "-5"], action: null },
    { args: ["seek"], action: null },
    { args: ["volume", "50"], action: { type: "volume", value: 0.5 } },
    { args: ["volume", "1"], action: { type: "volume", value: 1 } },
    { args: ["volume", "1.5"], action: { type: "volume", value: 0.015 } },
    { args: ["volume", "150"], action: { type: "volume", value: 1.5 } },
    { args: ["volume", "-3"], action: { type: "volume", value: -3 } },
    { args: ["volume", "0.3", "extra"], action: { type: "volume", value: 0.3 } },
    { args: ["volume", "loud"], action: null },
    { args: ["/bin/quorl-player", "seek", "12"], action: { type: "seek", seconds: 12, paths: [] } },
  ])("$args", ({ args, action }) => {
    expect(parseLaunchRequest({ args })).toEqual(action);
  });
});

/**
 * A launch's deps whose host knows the files `resolvedPaths`, each found as a
 * part of its own, as an event of its own, and sees below "/album/" the files
 * `album` holds. `listed` has the paths of each listing asked for.
 */
function harness(resolvedPaths: string[] = [], album: string[] = []) {
  const queue = createQueue();
  const timers: { ms: number; run: () => void }[] = [];
  const calls: string[] = [];
  const listed: string[][] = [];
  const nextEvent = () => new Promise((settle) => setTimeout(settle, 0));
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push(args.length ? `${name} ${args.join(" ")}` : name);
    };
  const volumes: number[] = [];
  const deps: LaunchDeps = {
    queue,
    playback: {
      playNow: record("playNow"),
      togglePlay: async () => record("togglePlay")(),
      pausePlayback: record("pausePlayback"),
      playNext: record("playNext"),
      playPrevious: record("playPrevious"),
      stopPlayback: record("stopPlayback"),
      seekToSeconds: record("seekToSeconds"),
      seekBy: record("seekBy"),
      playPurrBumper: async () => record("playPurrBumper")(),
    },
    setVolume: (volume) => volumes.push(volume),
    listPaths: async (paths, _cwd, found) => {
      listed.push([...paths]);
      for (const path of paths) {
        await nextEvent();
        if (resolvedPaths.includes(path)) found([{ path, name: path }]);
        if (path === "/album/") {
          for (const name of album) {
            await nextEvent();
            found([{ path: `/album/${name}`, name }]);
            calls.push(`found ${name}`);
          }
        }
      }
    },
    setTimer: (run, ms) => timers.push({ run, ms }),
  };
  return { queue, calls, timers, volumes, listed, requests: createLaunchRequests(deps) };
}

describe("runPlayerAction", () => {
  test.each([
    ["toggle", "togglePlay"],
    ["pause", "pausePlayback"],
    ["next", "playNext"],
    ["prev", "playPrevious"],
    ["stop", "stopPlayback"],
    ["purr", "playPurrBumper"],
    ["seek 12.5", "seekToSeconds 12.5"],
    ["rew 10", "seekBy -10"],
  ])("%s calls %s at once", async (line, call) => {
    const { calls, timers, requests } = harness();
    await requests.handleLaunchRequest({ args: line.split(" "), cwd: "/" });
    expect(calls).toEqual([call]);
    expect(timers).toEqual([]);
  });

  test.each([
    ["volume 50", 0.5],
    ["volume 150", 1],
    ["volume -3", 0],
    ["volume 0.3", 0.3],
    ["volume 1", 1],
  ])("%s sets the volume preference to %d", async (line, volume) => {
    const { volumes, requests } = harness();
    await requests.handleLaunchRequest({ args: line.split(" "), cwd: "/" });
    expect(volumes).toEqual([volume]);
  });

  test("play selects the named file, queued or not, and asks for play once", async () => {
    const { queue, calls, requests } = harness(["/m/a.mp3", "/m/b.mp3"]);
    await requests.handleLaunchRequest({ args: ["/m/a.mp3", "/m/b.mp3"], cwd: "/" });
    await requests.handleLaunchRequest({ args: ["play", "/m/b.mp3"], cwd: "/" });
    expect(queue.tracks.value.map((track) => track.path)).toEqual(["/m/a.mp3", "/m/b.mp3"]);
    expect(queue.currentTrack.value?.path).toBe("/m/b.mp3");
    expect(calls).toEqual(["playNow", "playNow"]);
  });

  test("queue adds without playing; the first file becomes current only when none is", async () => {
    const { queue, calls, requests } = harness(["/m/a.mp3", "/m/b.mp3"]);
    await requests.handleLaunchRequest({ args: ["queue", "/m/a.mp3"], cwd: "/" });
    await requests.handleLaunchRequest({ args: ["add", "/m/b.mp3"], cwd: "/" });
    expect(queue.currentTrack.value?.path).toBe("/m/a.mp3");
    expect(queue.tracks.value).toHaveLength(2);
    expect(calls).toEqual([]);
  });

  test("a seek with files plays them and seeks 90 ms later", async () => {
    const { queue, calls, timers, requests } = harness(["/m/a.mp3"]);
    await requests.handleLaunchRequest({ args: ["seek", "30", "/m/a.mp3"], cwd: "/" });
    expect(queue.currentTrack.value?.path).toBe("/m/a.mp3");
    expect(calls).toEqual(["playNow"]);
    expect(timers.map((timer) => timer.ms)).toEqual([seekDelayMs]);
    timers[0]?.run();
    expect(calls).toEqual(["playNow", "seekToSeconds 30"]);
  });

  test("a seek or skip whose files resolve to nothing neither plays nor seeks", async () => {
    const { calls, timers, requests } = harness();
    await requests.handleLaunchRequest({ args: ["seek", "30", "missing.mp3"], cwd: "/" });
    await requests.handleLaunchRequest({ args: ["ff", "5", "missing.mp3"], cwd: "/" });
    expect(calls).toEqual([]);
    expect(timers).toEqual([]);
  });
});

describe("a launch with a folder", () => {
  test("play selects the first file found and asks for play before the rest is found", async () => {
    const { queue, calls, requests } = harness([], ["1 a.wav", "2 b.wav", "10 c.wav"]);
    await requests.handleLaunchRequest({ args: ["play", "/album/"], cwd: "/" });
    expect(queue.tracks.value.map((track) => track.name)).toEqual([
      "1 a.wav",
      "2 b.wav",
      "10 c.wav",
    ]);
    expect(queue.currentTrack.value?.name).toBe("1 a.wav");
    expect(calls).toEqual(["playNow", "found 1 a.wav", "found 2 b.wav", "found 10 c.wav"]);
  });

  test("queue adds what is found without playing or moving the current entry", async () => {
    const { queue, calls, requests } = harness(["/m/a.mp3"], ["x.wav", "y.wav"]);
    await requests.handleLaunchRequest({ args: ["/m/a.mp3"], cwd: "/" });
    await requests.handleLaunchRequest({ args: ["queue", "/album/"], cwd: "/" });
    expect(queue.tracks.value).toHaveLength(3);
    expect(queue.currentTrack.value?.path).toBe("/m/a.mp3");
    expect(calls.filter((call) => call === "playNow")).toHaveLength(1);
  });
});

describe("a launch while the kept queue comes back", () => {
  test("its files are looked for at once and join the queue after, in arrival order", async () => {
    const { queue, calls, listed, requests } = harness(["/m/a.mp3", "/m/b.mp3"], ["x.wav"]);
    let putBack = () => {};
    const ready = new Promise<void>((resolve) => (putBack = resolve));
    const handled = [
      requests.handleLaunchRequest({ args: ["/m/a.mp3", "/album/"], cwd: "/" }, ready),
      requests.handleLaunchRequest({ args: ["pause"], cwd: "/" }, ready),
      requests.handleLaunchRequest({ args: ["queue", "/m/b.mp3"], cwd: "/" }, ready),
    ];
    await vi.waitFor(() => expect(calls).toEqual(["found x.wav"]));
    expect(listed).toEqual([["/m/a.mp3", "/album/"], ["/m/b.mp3"]]);
    expect(queue.tracks.value).toEqual([]);

    // What the kept queue brings back goes first.
    queue.addResolvedFiles([{ path: "/m/kept.mp3", name: "kept.mp3" }], false);
    putBack();
    await Promise.all(handled);
    expect(queue.tracks.value.map((track) => track.path)).toEqual([
      "/m/kept.mp3",
      "/m/a.mp3",
      "/album/x.wav",
      "/m/b.mp3",
    ]);
    expect(queue.currentTrack.value?.path).toBe("/m/a.mp3");
    expect(calls).toEqual(["found x.wav", "playNow", "pausePlayback"]);
  });

  test("a kept queue that never comes back adds nothing and runs nothing", async () => {
    const { queue, calls, requests } = harness(["/m/a.mp3"]);
    const ready = Promise.reject(new Error("the store is unreadable"));
    await expect(
      requests.handleLaunchRequest({ args: ["/m/a.mp3"], cwd: "/" }, ready),
    ).rejects.toThrow();
    await expect(
      requests.handleLaunchRequest({ args: ["next"], cwd: "/" }, ready),
    ).rejects.toThrow();
    expect(queue.tracks.value).toEqual([]);
    expect(calls).toEqual([]);
  });
});

describe("listPaths", () => {
  test("asks the host with the paths and cwd, hands on each part, then tells what was left out", async () => {
    const events = installFakeEvents();
    const host = installFakeHost({
      list_audio_files: listingAnswer(
        events,
        [[{ path: "/m/a.mp3", name: "a.mp3" }], [{ path: "/m/b.mp3", name: "b.mp3" }]],
        { capped: true },
      ),
    });
    const parts: string[][] = [];
    await listPaths(["Album"], "/m", (files) => parts.push(files.map(({ name }) => name)));
    expect(parts).toEqual([["a.mp3"], ["b.mp3"]]);
    expect(host.calls).toMatchObject([
      { cmd: "list_audio_files", args: { paths: ["Album"], cwd: "/m", picked: false } },
    ]);
    expect(openingNotice.value).toBe(
      "Only the first 10,000 files were added; the rest were left out.",
    );
  });

  test("no paths ask nothing; a failing host gives no files", async () => {
    const host = installFakeHost({
      list_audio_files: () => {
        throw "refused";
      },
    });
    const found = vi.fn();
    await listPaths([], "/", found);
    expect(host.calls).toEqual([]);
    await listPaths(["a"], "/", found);
    expect(found).not.toHaveBeenCalled();
  });
});

test("launch requests wait until the kept queue is back, then run in arrival order", async () => {
  installFakeHost({ get_initial_cli_request: () => ({ args: ["first.mp3"], cwd: "/m" }) });
  const events = installFakeEvents();
  const handled: string[] = [];
  let putBack = () => {};
  const ready = new Promise<void>((resolve) => (putBack = resolve));
  const requests = {
    runPlayerAction: async () => {},
    handleLaunchRequest: async (request: CliRequest, waitFor?: Promise<void>) => {
      await waitFor;
      handled.push(request.args.join());
    },
  };
  startLaunchRequests(requests, createScope(), ready);
  await new Promise((settle) => setTimeout(settle, 0));
  events.emit("cli-request", { args: ["later.mp3"], cwd: "/m" });
  await new Promise((settle) => setTimeout(settle, 0));
  expect(handled).toEqual([]);

  putBack();
  await vi.waitFor(() => expect(handled).toEqual(["first.mp3", "later.mp3"]));
});
