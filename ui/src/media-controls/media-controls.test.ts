import { signal } from "@preact/signals";
import { describe, expect, test, vi } from "vitest";
import { installFakeEvents, installFakeHost } from "../../test/fake-host";
import type { PlayerAction } from "../playback";
import type { Track } from "../queue";
import { createScope } from "../shared";
import { actionForControl, isMediaControl, type ControlTarget } from "./controls";
import { createTrackPaths, reportedTrack } from "./report";
import { mediaControlEvent, reportCommand, startMediaControls } from "./start";

const song = { id: "/music/a.mp3:1:x", name: "a.mp3", path: "/music/a.mp3" };
const dropped = { id: "b.ogg:5:100", name: "b.ogg" };
describe("the entry reported", () => {
  const id = "/app/quorl/player/track/1";
  test("the current entry as the page shows it", () => {
    expect(reportedTrack(song, id)).toEqual({ id, title: "a.mp3", path: "/music/a.mp3" });
    expect(reportedTrack(dropped, id).path).toBe("");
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
    expect(reportedTrack(tagged, id)).toEqual({
      id,
      title: "So What",
      path: "/music/a.mp3",
      artist: "Miles Davis",
      album: "Kind of Blue",
      trackNumber: 1,
      cover: "/c/covers/ab.jpg",
    });
    const artistOnly = { ...song, decoded: { ...decoded, tags: { artist: "Miles Davis" } } };
    expect(reportedTrack(artistOnly, id)).toEqual({
      id,
      title: "a.mp3",
      path: "/music/a.mp3",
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
    const track = (t: Omit<Track, "status">): Track => ({ ...t, status: "ready" });
    const deps = {
      playing: signal(false),
      duration: signal(0),
      currentTrack: signal<Track | null>(null),
      volume: signal(0.85),
      runPlayerAction: vi.fn(async (_action: PlayerAction, _cwd: string) => {}),
    };
    const scope = createScope();
    startMediaControls(deps, scope);
    const reports = () => host.calls.filter((c) => c.cmd === reportCommand).map((c) => c.args);
    return { deps, events, scope, reports, track };
  }

  test("reports the current entry and the volume as they change, and nothing of what is heard", () => {
    const { deps, reports, track } = setUp();
    expect(reports()).toEqual([{ track: null, volume: 0.85 }]);
    deps.currentTrack.value = track(song);
    expect(reports().at(-1)).toEqual({
      track: { id: "/app/quorl/player/track/1", title: "a.mp3", path: "/music/a.mp3" },
      volume: 0.85,
    });
    deps.volume.value = 0.3;
    expect(reports().at(-1)).toMatchObject({ volume: 0.3, track: { title: "a.mp3" } });
    // Playing, pausing and the length are the engine's to tell the desktop.
    const count = reports().length;
    deps.playing.value = true;
    deps.duration.value = 90.5;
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

  test("lets go of the host with its scope", () => {
    const { deps, events, scope, reports, track } = setUp();
    scope.dispose();
    const count = reports().length;
    deps.currentTrack.value = track(song);
    events.emit(mediaControlEvent, { type: "toggle" });
    expect(reports()).toHaveLength(count);
    expect(deps.runPlayerAction).not.toHaveBeenCalled();
  });
});
