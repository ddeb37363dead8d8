import { signal } from "@preact/signals";
import { describe, expect, test, vi } from "vitest";
import { installFakeEvents, installFakeHost } from "../../test/fake-host";
import type { PlayerAction } from "../playback";
import type { Track } from "../queue";
import { createScope } from "../shared";
import { actionForControl, isMediaControl, type ControlTarget } from "./controls";
import { createTrackPaths, playbackReport, type PlaybackSnapshot } from "./report";
import { mediaControlEvent, reportCommand, startMediaControls } from "./start";

const song = { id: "/music/a.mp3:1:x", name: "a.mp3", path: "/music/a.mp3" };
const dropped = { id: "b.ogg:5:100", name: "b.ogg" };
const base: PlaybackSnapshot = {
  playing: false,
  track: song,
  duration: 90.5,
  position: 12,
  volume: 0.85,
  seeked: false,
};

describe("playbackReport", () => {
  const paths = () => createTrackPaths();

  test.each([
    { state: "playing", snapshot: { playing: true }, status: "playing" },
    { state: "paused mid-track", snapshot: {}, status: "paused" },
    { state: "paused at the start", snapshot: { position: 0 }, status: "stopped" },
    {
      state: "playing from the start",
      snapshot: { playing: true, position: 0 },
      status: "playing",
    },
    { state: "nothing current", snapshot: { track: null }, status: "stopped" },
  ])("$state is $status", ({ snapshot, status }) => {
    expect(playbackReport({ ...base, ...snapshot }, paths()).status).toBe(status);
  });

  test("the current entry as the page shows it", () => {
    expect(playbackReport({ ...base, seeked: true }, paths())).toEqual({
      status: "paused",
      track: {
        id: "/app/quorl/player/track/1",
        title: "a.mp3",
        path: "/music/a.mp3",
        duration: 90.5,
      },
      position: 12,
      volume: 0.85,
      seeked: true,
    });
    expect(playbackReport({ ...base, track: dropped }, paths()).track?.path).toBe("");
    expect(playbackReport({ ...base, track: null }, paths())).toMatchObject({
      track: null,
      position: 0,
    });
  });

  test("a tagged entry is reported with its title, artist, album, number and cover", () => {
    const decoded = { duration: 90.5, peaks: [] };
    const tagged = {
      ...song,
      decoded: {
        ...decoded,
        tags: { title: "So What", artist: "Miles Davis", album: "Kind of Blue", trackNumber: 1 },
        cover: "/c/covers/ab.jpg",
      },
    };
    expect(playbackReport({ ...base, track: tagged }, paths()).track).toEqual({
      id: "/app/quorl/player/track/1",
      title: "So What",
      path: "/music/a.mp3",
      duration: 90.5,
      artist: "Miles Davis",
      album: "Kind of Blue",
      trackNumber: 1,
      cover: "/c/covers/ab.jpg",
    });
    const artistOnly = { ...song, decoded: { ...decoded, tags: { artist: "Miles Davis" } } };
    expect(playbackReport({ ...base, track: artistOnly }, paths()).track).toEqual({
      id: "/app/quorl/player/track/1",
      title: "a.mp3",
      path: "/music/a.mp3",
      duration: 90.5,
      artist: "Miles Davis",
    });
  });

  test("each entry keeps one object path, distinct from every other's", () => {
    const path = createTrackPaths();
    const first = path(song.id);
    const second = path("/music/a.mp3:2:y"); // the same file queued twice
    expect(path(song.id)).toBe(first);
    expect(second).not.toBe(first);
    // Object paths allow only ASCII letters, digits and underscores between slashes.
    for (const p of [first, second, path("café/naïve:1:z")])
      expect(p).toMatch(/^(\/[A-Za-z0-9_]+)+$/);
  });
});

describe("controls", () => {
  const current: ControlTarget = {
    playing: true,
    trackId: "/app/quorl/player/track/1",
    duration: 60,
  };
  const paused = { ...current, playing: false };
  const seek = (seconds: number, trackId = current.trackId ?? "") =>
    ({ type: "seek", trackId, seconds }) as const;

  test.each<[string, unknown, ControlTarget, PlayerAction | null]>([
    ["toggle", { type: "toggle" }, current, { type: "toggle" }],
    ["play while paused", { type: "play" }, paused, { type: "toggle" }],
    ["play while playing", { type: "play" }, current, null],
    ["pause", { type: "pause" }, paused, { type: "pause" }],
    ["stop", { type: "stop" }, current, { type: "stop" }],
    ["next", { type: "next" }, current, { type: "next" }],
    ["previous", { type: "previous" }, current, { type: "previous" }],
    [
      "skip back",
      { type: "skip", seconds: -2.5 },
      current,
      { type: "skip", seconds: -2.5, paths: [] },
    ],
    ["seek in the current track", seek(30), current, { type: "seek", seconds: 30, paths: [] }],
    ["seek to the very end", seek(60), current, { type: "seek", seconds: 60, paths: [] }],
    ["seek past the end", seek(60.5), current, null],
    ["seek before the start", seek(-1), current, null],
    ["seek in a track no longer current", seek(30, "/app/quorl/player/track/2"), current, null],
    ["seek with nothing current", seek(30), { ...current, trackId: null }, null],
    [
      "seek while the duration is unknown",
      seek(500),
      { ...current, duration: 0 },
      { type: "seek", seconds: 500, paths: [] },
    ],
    ["volume", { type: "volume", value: 1.5 }, current, { type: "volume", value: 1.5 }],
    [
      "open",
      { type: "open", paths: ["/m/x.flac"] },
      current,
      { type: "play", paths: ["/m/x.flac"] },
    ],
    [
      "open several, in the order asked",
      { type: "open", paths: ["/m/b.ogg", "/m/a.mp3"] },
      current,
      { type: "play", paths: ["/m/b.ogg", "/m/a.mp3"] },
    ],
  ])("%s", (_, control, target, action) => {
    expect(isMediaControl(control)).toBe(true);
    if (isMediaControl(control)) expect(actionForControl(control, target)).toEqual(action);
  });

  test.each([
    null,
    "toggle",
    {},
    { type: "purr" },
    { type: "queue", paths: ["/a.mp3"] },
    { type: "skip" },
    { type: "skip", seconds: "5" },
    { type: "seek", seconds: 5 },
    { type: "seek", trackId: 1, seconds: 5 },
    { type: "volume", value: null },
    { type: "open", path: "/a.mp3" },
    { type: "open", paths: "/a.mp3" },
    { type: "open", paths: [] },
    { type: "open", paths: ["/a.mp3", 7] },
  ])("%j is no control", (payload) => {
    expect(isMediaControl(payload)).toBe(false);
  });
});

describe("startMediaControls", () => {
  function setUp() {
    const host = installFakeHost({ [reportCommand]: () => null });
    const events = installFakeEvents();
    const seekedListeners = new Set<() => void>();
    const track = (t: Omit<Track, "status">): Track => ({ ...t, status: "ready" });
    const deps = {
      playing: signal(false),
      duration: signal(0),
      currentTrack: signal<Track | null>(null),
      volume: signal(0.85),
      time: 0,
      currentTime: () => deps.time,
      onSeeked(listener: () => void) {
        seekedListeners.add(listener);
        return () => void seekedListeners.delete(listener);
      },
      runPlayerAction: vi.fn(async (_action: PlayerAction, _cwd: string) => {}),
    };
    const scope = createScope();
    startMediaControls(deps, scope);
    const reports = () => host.calls.filter((c) => c.cmd === reportCommand).map((c) => c.args);
    const seeked = () => seekedListeners.forEach((listener) => listener());
    return { deps, events, scope, reports, seeked, track, seekedListeners };
  }

  test("reports each change of state, and seeks as seeks", () => {
    const { deps, reports, seeked, track } = setUp();
    expect(reports()).toEqual([
      { status: "stopped", track: null, position: 0, volume: 0.85, seeked: false },
    ]);
    // The element still stands where the track before it ended.
    deps.time = 88;
    deps.currentTrack.value = track(song);
    expect(reports().at(-1)).toMatchObject({ position: 0, track: { title: "a.mp3" } });
    deps.duration.value = 90.5;
    deps.time = 1.25;
    deps.playing.value = true;
    expect(reports().at(-1)).toMatchObject({
      status: "playing",
      position: 1.25,
      track: { duration: 90.5 },
    });
    deps.time = 40;
    seeked();
    expect(reports().at(-1)).toMatchObject({ status: "playing", position: 40, seeked: true });
    deps.volume.value = 0.3;
    expect(reports().at(-1)).toMatchObject({ volume: 0.3, seeked: false });
    // Time passing alone reports nothing.
    const count = reports().length;
    deps.time = 45;
    expect(reports()).toHaveLength(count);
  });

  test("runs the action a control asks for, against the state it meets", () => {
    const { deps, events, track } = setUp();
    deps.currentTrack.value = track(song);
    deps.duration.value = 60;
    deps.playing.value = true;
    const sent = (payload: unknown) => {
      deps.runPlayerAction.mockClear();
      events.emit(mediaControlEvent, payload);
      return deps.runPlayerAction.mock.calls.map(([action]) => action);
    };
    expect(sent({ type: "toggle" })).toEqual([{ type: "toggle" }]);
    expect(sent({ type: "play" })).toEqual([]);
    expect(sent({ type: "seek", trackId: "/app/quorl/player/track/1", seconds: 20 })).toEqual([
      { type: "seek", seconds: 20, paths: [] },
    ]);
    deps.currentTrack.value = track({ ...song, id: "/music/a.mp3:2:y" });
    expect(sent({ type: "seek", trackId: "/app/quorl/player/track/1", seconds: 20 })).toEqual([]);
    expect(sent({ type: "open", paths: ["/m/x.flac"] })).toEqual([
      { type: "play", paths: ["/m/x.flac"] },
    ]);
    expect(sent({ type: "rm -rf" })).toEqual([]);
  });

  test("lets go of the host and the element with its scope", () => {
    const { deps, events, scope, reports, seekedListeners, track } = setUp();
    scope.dispose();
    const count = reports().length;
    deps.currentTrack.value = track(song);
    events.emit(mediaControlEvent, { type: "toggle" });
    expect(reports()).toHaveLength(count);
    expect(deps.runPlayerAction).not.toHaveBeenCalled();
    expect(seekedListeners.size).toBe(0);
  });
});
