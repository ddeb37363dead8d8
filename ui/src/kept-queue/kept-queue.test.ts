import { effect, signal } from "@preact/signals";
import { describe, expect, test } from "vitest";
import type { StoreClient } from "../bridge/store";
import { createQueue, type CliAudioFile, type DecodedAudio } from "../queue";
import { createScope } from "../shared";
import { keptQueueKey, startKeepingQueue, worthKeeping } from "./keep";
import { keptQueueOf, maxKeptEntries, parseKeptQueue, type KeptQueue } from "./record";

function fakeStore(stored?: unknown) {
  const contents = new Map<string, unknown>();
  if (stored !== undefined) contents.set(keptQueueKey, stored);
  const saves: unknown[] = [];
  const store: StoreClient = {
    get: async (key) => ({ value: contents.get(key) ?? null, exists: contents.has(key) }),
    set: async (key, value) => void contents.set(key, value),
    save: async () => void saves.push(contents.get(keptQueueKey)),
  };
  return { store, saves };
}

const name = (path: string) => path.slice(path.lastIndexOf("/") + 1);

async function start(
  stored: unknown,
  {
    present = (path: string) => !path.includes("gone"),
    keep = true,
    known = new Map<string, DecodedAudio>(),
  } = {},
) {
  const queue = createQueue();
  // Every change of the queue and of its current entry, as the window would redraw them.
  const changes: string[] = [];
  effect(() => {
    const tracks = queue.tracks.value;
    const current = queue.currentTrack.value;
    changes.push(`${tracks.map((t) => t.decoded?.duration ?? "-").join(",")} @${current?.path}`);
  });
  const playback = {
    playing: signal(false),
    position: signal(0),
    duration: signal(0),
    seeks: [] as number[],
    seekToSeconds(seconds: number) {
      this.seeks.push(seconds);
      this.position.value = seconds;
    },
  };
  const keepQueue = signal(keep);
  const { store, saves } = fakeStore(stored);
  const resolved: string[][] = [];
  const scope = createScope();
  await startKeepingQueue(
    {
      queue,
      playback,
      keepQueue,
      preferencesLoaded: async () => {},
      openStore: () => store,
      resolvePaths: async (paths): Promise<CliAudioFile[]> => {
        resolved.push([...paths]);
        return paths.filter(present).map((path) => ({ path, name: name(path) }));
      },
      knownAnalyses: async (files) =>
        new Map([...known].filter(([path]) => files.some((file) => file.path === path))),
    },
    scope,
  );
  const settle = () => new Promise((done) => setTimeout(done, 0));
  await settle();
  return { queue, playback, keepQueue, saves, resolved, scope, settle, changes };
}

const paths = (queue: ReturnType<typeof createQueue>) => queue.tracks.value.map((t) => t.path);
const currentPath = (queue: ReturnType<typeof createQueue>) => queue.currentTrack.value?.path;

describe("putting the kept queue back", () => {
  test("entries come back in order with the current one, at its position once its length is known", async () => {
    const run = await start({
      paths: ["/m/a.mp3", "/m/b.mp3", "/m/c.mp3"],
      current: 1,
      position: 42,
    });
    expect(paths(run.queue)).toEqual(["/m/a.mp3", "/m/b.mp3", "/m/c.mp3"]);
    expect(currentPath(run.queue)).toBe("/m/b.mp3");
    expect(run.playback.seeks).toEqual([]);

    // Nothing written meanwhile forgets where it was.
    expect(run.saves.every((saved) => (saved as KeptQueue).position === 42)).toBe(true);

    run.playback.duration.value = 180;
    expect(run.playback.seeks).toEqual([42]);
    run.playback.duration.value = 181;
    expect(run.playback.seeks).toEqual([42]);
  });

  test("the queue comes back in one change with what the host kept of it", async () => {
    const known = new Map([
      ["/m/a.mp3", { duration: 61, peaks: [] }],
      ["/m/c.mp3", { duration: 63, peaks: [] }],
    ]);
    const run = await start(
      { paths: ["/m/a.mp3", "/m/b.mp3", "/m/c.mp3"], current: 2, position: 0 },
      { known },
    );
    expect(run.changes).toEqual([" @undefined", "61,-,63 @/m/c.mp3"]);
    expect(run.queue.tracks.value.map((track) => track.status)).toEqual(["ready", "idle", "ready"]);
  });

  test("files that have gone are dropped; a current one that has gone leaves the first current", async () => {
    const run = await start({
      paths: ["/m/a.mp3", "/m/gone.mp3", "/m/c.mp3"],
      current: 1,
      position: 7,
    });
    expect(paths(run.queue)).toEqual(["/m/a.mp3", "/m/c.mp3"]);
    expect(currentPath(run.queue)).toBe("/m/a.mp3");
    run.playback.duration.value = 60;
    expect(run.playback.seeks).toEqual([]);
  });

  test("the kept position is dropped when another entry becomes current before its length is known", async () => {
    const run = await start({ paths: ["/m/a.mp3", "/m/b.mp3"], current: 0, position: 30 });
    run.queue.addResolvedFiles([{ path: "/m/song.mp3", name: "song.mp3" }], true);
    run.playback.duration.value = 200;
    expect(run.playback.seeks).toEqual([]);
    expect(currentPath(run.queue)).toBe("/m/song.mp3");
  });

  test.each<[string, unknown]>([
    ["no record", undefined],
    ["a list instead of a record", [["/m/a.mp3"]]],
    ["paths that are not a list", { paths: "/m/a.mp3", current: 0, position: 0 }],
    ["a relative path", { paths: ["a.mp3"], current: 0, position: 0 }],
    ["a path with a NUL", { paths: ["/m/a\0.mp3"], current: 0, position: 0 }],
    [
      "a path longer than any the system takes",
      { paths: [`/${"x".repeat(5000)}`], current: 0, position: 0 },
    ],
    [
      "more entries than anyone queues",
      { paths: Array(maxKeptEntries + 1).fill("/m/a.mp3"), current: 0, position: 0 },
    ],
    ["a current entry past the end", { paths: ["/m/a.mp3"], current: 1, position: 0 }],
    ["a fractional current entry", { paths: ["/m/a.mp3"], current: 0.5, position: 0 }],
    ["a negative position", { paths: ["/m/a.mp3"], current: 0, position: -1 }],
    ["a position that is not a number", { paths: ["/m/a.mp3"], current: 0, position: "1" }],
  ])("%s: the player starts empty and asks the host nothing", async (_, stored) => {
    const run = await start(stored);
    expect(run.queue.tracks.value).toEqual([]);
    expect(run.resolved).toEqual([]);
  });

  test("the file is read while the preferences load; the queue comes back once they have", async () => {
    const queue = createQueue();
    const keepQueue = signal(false);
    const { store } = fakeStore({ paths: ["/m/a.mp3"], current: 0, position: 0 });
    const reads: string[] = [];
    const reading: StoreClient = {
      ...store,
      get: (key) => {
        reads.push(key);
        return store.get(key);
      },
    };
    let loadPreferences = () => {};
    const preferences = new Promise<void>((done) => (loadPreferences = done));
    const restored = startKeepingQueue(
      {
        queue,
        playback: { playing: signal(false), position: signal(0), duration: signal(0) } as never,
        keepQueue,
        preferencesLoaded: () => preferences,
        openStore: () => reading,
        resolvePaths: async (paths) => paths.map((path) => ({ path, name: name(path) })),
        knownAnalyses: async () => new Map(),
      },
      createScope(),
    );
    // Asked before anything is awaited.
    expect(reads).toEqual([keptQueueKey]);
    await new Promise((done) => setTimeout(done, 0));
    expect(queue.tracks.value).toEqual([]);
    // The switch is read as stored, not as it stood while the preferences were loading.
    keepQueue.value = true;
    loadPreferences();
    await restored;
    expect(paths(queue)).toEqual(["/m/a.mp3"]);
  });

  test("turned off, nothing comes back and what was kept is emptied", async () => {
    const run = await start({ paths: ["/m/a.mp3"], current: 0, position: 3 }, { keep: false });
    expect(run.queue.tracks.value).toEqual([]);
    expect(run.saves).toEqual([{ paths: [], current: null, position: 0 }]);
  });
});

describe("keeping the queue as it changes", () => {
  test.each([true, false])(
    "a start with nothing kept writes nothing (switch on: %s)",
    async (keep) => {
      const run = await start(undefined, { keep });
      expect(run.saves).toEqual([]);
    },
  );

  test("a kept queue that is not one is replaced at once", async () => {
    const run = await start({ paths: "/m/a.mp3" });
    expect(run.saves).toEqual([{ paths: [], current: null, position: 0 }]);
  });

  test("adds, the current entry and a pause are kept; entries without a path are not", async () => {
    const run = await start(undefined);
    run.queue.addTracks([
      { id: "x:1:2", name: "x.mp3", file: new File([], "x.mp3") },
      { id: "/m/a.mp3:1:a", name: "a.mp3", path: "/m/a.mp3" },
      { id: "/m/b.mp3:1:b", name: "b.mp3", path: "/m/b.mp3" },
    ]);
    run.queue.selectTrack("/m/b.mp3:1:b");
    run.playback.playing.value = true;
    run.playback.position.value = 4;
    run.playback.playing.value = false;
    await run.settle();
    expect(run.saves.at(-1)).toEqual({ paths: ["/m/a.mp3", "/m/b.mp3"], current: 1, position: 4 });
  });

  test("the changes of one moment are written once, the latest of them", async () => {
    const run = await start(undefined);
    for (const path of ["/m/a.mp3", "/m/b.mp3", "/m/c.mp3"]) {
      run.queue.addResolvedFiles([{ path, name: name(path) }], false);
    }
    await run.settle();
    expect(run.saves).toEqual([
      { paths: ["/m/a.mp3", "/m/b.mp3", "/m/c.mp3"], current: 0, position: 0 },
    ]);
  });

  test("an analysis result alone writes nothing", async () => {
    const run = await start(undefined);
    run.queue.addResolvedFiles([{ path: "/m/a.mp3", name: "a.mp3" }], false);
    await run.settle();
    const saved = run.saves.length;
    const id = run.queue.tracks.value[0]!.id;
    run.queue.setTrackDecoded(id, { duration: 3, peaks: [] });
    await run.settle();
    expect(run.saves).toHaveLength(saved);
  });

  test("turning the switch on again keeps the queue at once", async () => {
    const run = await start(undefined, { keep: false });
    run.queue.addResolvedFiles([{ path: "/m/a.mp3", name: "a.mp3" }], false);
    run.keepQueue.value = true;
    await run.settle();
    expect(run.saves.at(-1)).toEqual({ paths: ["/m/a.mp3"], current: 0, position: 0 });
  });
});

test.each<[string, KeptQueue, boolean, boolean]>([
  ["a position moving on while playing", { paths: ["/a"], current: 0, position: 9 }, true, false],
  ["ten seconds on while playing", { paths: ["/a"], current: 0, position: 10 }, true, true],
  ["a position moved while paused", { paths: ["/a"], current: 0, position: 1 }, false, true],
  ["another current entry", { paths: ["/a"], current: null, position: 0 }, true, true],
  ["another path", { paths: ["/b"], current: 0, position: 0 }, true, true],
  ["nothing changed", { paths: ["/a"], current: 0, position: 0 }, false, false],
])("worth keeping: %s", (_, next, playing, worth) => {
  expect(worthKeeping({ paths: ["/a"], current: 0, position: 0 }, next, playing)).toBe(worth);
});

test("a kept queue written and read back is the same queue", () => {
  const queue = createQueue();
  queue.addResolvedFiles(
    [
      { path: "/m/a.mp3", name: "a.mp3" },
      { path: "/m/b.mp3", name: "b.mp3" },
    ],
    false,
  );
  const kept = keptQueueOf(queue.tracks.value, queue.currentTrackId.value, 12.5);
  expect(parseKeptQueue(JSON.parse(JSON.stringify(kept)))).toEqual(kept);
});

describe("a kept queue made again after a change", () => {
  const files = ["/m/a.mp3", "/m/b.mp3", "/m/c.mp3"].map((path) => ({ path, name: name(path) }));
  const queueOf = (paths: readonly string[]) => {
    const queue = createQueue();
    queue.addResolvedFiles(
      files.filter((file) => paths.includes(file.path)),
      false,
    );
    return queue;
  };
  const previous: KeptQueue = { paths: ["/m/a.mp3", "/m/b.mp3"], current: 0, position: 0 };

  test("reuses the list it kept while the paths are the same, as after an analysis", () => {
    const queue = queueOf(["/m/a.mp3", "/m/b.mp3"]);
    const decoded: DecodedAudio = { duration: 3, peaks: [] };
    queue.setTrackDecoded(queue.tracks.value[1]?.id ?? "", decoded);
    const next = keptQueueOf(queue.tracks.value, queue.tracks.value[1]?.id ?? null, 2, previous);
    expect(next).toEqual({ paths: previous.paths, current: 1, position: 2 });
    expect(next.paths).toBe(previous.paths);
  });

  test.each([
    ["one added", ["/m/a.mp3", "/m/b.mp3", "/m/c.mp3"]],
    ["one removed", ["/m/a.mp3"]],
    ["another in its place", ["/m/a.mp3", "/m/c.mp3"]],
    ["none left", []],
  ])("makes a new list when %s", (_, paths) => {
    const next = keptQueueOf(queueOf(paths).tracks.value, null, 0, previous);
    expect(next.paths).toEqual(paths);
    expect(previous.paths).toEqual(["/m/a.mp3", "/m/b.mp3"]);
  });
});
