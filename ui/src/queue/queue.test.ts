import { describe, expect, test } from "vitest";
import { fileTrackId, pathTrackId } from "./identifiers";
import { createQueue, type Queue } from "./queue";
import type { CliAudioFile, NewTrack } from "./types";

const entry = (id: string): NewTrack => ({ id, name: id });
const resolved = (path: string): CliAudioFile => ({ path, name: path.split("/").pop() ?? path });
const ids = (queue: Queue) => queue.tracks.value.map((track) => track.id);
const paths = (queue: Queue) => queue.tracks.value.map((track) => track.path);

describe("identifiers", () => {
  test("the path form is the path, the time and eight base-36 digits, new every time", () => {
    const path = "/music/a:b.mp3";
    const first = pathTrackId(path, 1700000000123);
    expect(first).toMatch(/^\/music\/a:b\.mp3:1700000000123:[0-9a-z]{8}$/);
    expect(pathTrackId(path, 1700000000123)).not.toBe(first);
  });

  test("the file form repeats for the same file, so repeats get a counter", () => {
    const file = { name: "song.mp3", lastModified: 1700000000000, size: 4096 };
    const taken = new Set<string>();
    const made = [1, 2, 3].map(() => {
      const id = fileTrackId(file, (candidate) => taken.has(candidate));
      taken.add(id);
      return id;
    });
    expect(made).toEqual([
      "song.mp3:1700000000000:4096",
      "song.mp3:1700000000000:4096:2",
      "song.mp3:1700000000000:4096:3",
    ]);
  });
});

describe("addTracks", () => {
  test("an empty list changes nothing", () => {
    const queue = createQueue();
    const before = queue.tracks.value;
    queue.addTracks([]);
    expect(queue.tracks.value).toBe(before);
    expect(queue.currentTrackId.value).toBeNull();
  });

  test("the first batch makes its first entry current; later batches keep it", () => {
    const queue = createQueue();
    queue.addTracks([entry("a"), entry("b")]);
    queue.addTracks([entry("c")]);
    expect(ids(queue)).toEqual(["a", "b", "c"]);
    expect(queue.currentTrackId.value).toBe("a");
    expect(queue.currentTrack.value?.name).toBe("a");
    expect(queue.tracks.value.every((track) => track.status === "idle")).toBe(true);
  });
});

describe("addResolvedFiles", () => {
  function queueWith(...existing: string[]): Queue {
    const queue = createQueue();
    if (existing.length) queue.addResolvedFiles(existing.map(resolved), false);
    return queue;
  }

  test("makes path entries the host reads by their path", () => {
    const queue = createQueue();
    const chosen = queue.addResolvedFiles([{ path: "/m/a b.mp3", name: "a b.mp3" }], false);
    expect(queue.tracks.value).toEqual([
      {
        id: chosen,
        name: "a b.mp3",
        path: "/m/a b.mp3",
        status: "idle",
      },
    ]);
    expect(chosen).toMatch(/^\/m\/a b\.mp3:\d+:[0-9a-z]{8}$/);
  });

  test.each([
    {
      edge: "no files leave the queue as it was",
      existing: ["/a.mp3"],
      files: [],
      select: true,
      added: [],
      chosen: null,
      current: "/a.mp3",
    },
    {
      edge: "a queued path adds nothing and answers its entry",
      existing: ["/a.mp3", "/b.mp3"],
      files: ["/b.mp3"],
      select: false,
      added: [],
      chosen: "/b.mp3",
      current: "/a.mp3",
    },
    {
      edge: "select makes an already queued path current",
      existing: ["/a.mp3", "/b.mp3"],
      files: ["/b.mp3"],
      select: true,
      added: [],
      chosen: "/b.mp3",
      current: "/b.mp3",
    },
    {
      edge: "a path named twice in one batch is added once",
      existing: [],
      files: ["/a.mp3", "/b.mp3", "/a.mp3"],
      select: false,
      added: ["/a.mp3", "/b.mp3"],
      chosen: "/a.mp3",
      current: "/a.mp3",
    },
    {
      edge: "a queued first file and a new second: the second is added, the first answered",
      existing: ["/a.mp3"],
      files: ["/a.mp3", "/b.mp3"],
      select: false,
      added: ["/b.mp3"],
      chosen: "/a.mp3",
      current: "/a.mp3",
    },
    {
      edge: "without select the new entry still becomes current when none is",
      existing: [],
      files: ["/a.mp3"],
      select: false,
      added: ["/a.mp3"],
      chosen: "/a.mp3",
      current: "/a.mp3",
    },
    {
      edge: "paths are compared as exact text",
      existing: ["/A.mp3"],
      files: ["/a.mp3"],
      select: true,
      added: ["/a.mp3"],
      chosen: "/a.mp3",
      current: "/a.mp3",
    },
  ])("$edge", ({ existing, files, select, added, chosen, current }) => {
    const queue = queueWith(...existing);
    const chosenId = queue.addResolvedFiles(files.map(resolved), select);

    expect(paths(queue)).toEqual([...existing, ...added]);
    const pathOf = (id: string | null) =>
      queue.tracks.value.find((track) => track.id === id)?.path ?? null;
    expect(pathOf(chosenId)).toBe(chosen);
    expect(pathOf(queue.currentTrackId.value)).toBe(current);
  });

  test("each part of a long listing sees the queue as the parts and changes before it left it", () => {
    const queue = queueWith("/a.mp3", "/b.mp3");
    const idOf = (path: string, nth = 0) =>
      queue.tracks.value.filter((track) => track.path === path)[nth]?.id;

    expect(queue.addResolvedFiles([resolved("/b.mp3"), resolved("/c.mp3")], false)).toBe(
      idOf("/b.mp3"),
    );
    expect(paths(queue)).toEqual(["/a.mp3", "/b.mp3", "/c.mp3"]);

    // A removed entry's path is new again.
    queue.removeTrack(idOf("/a.mp3") as string);
    queue.addResolvedFiles([resolved("/a.mp3")], false);
    expect(paths(queue)).toEqual(["/b.mp3", "/c.mp3", "/a.mp3"]);

    // An entry the dialog added meanwhile is the latest for its path.
    queue.addTracks([{ id: pathTrackId("/c.mp3"), name: "c.mp3", path: "/c.mp3" }]);
    expect(queue.addResolvedFiles([resolved("/c.mp3")], false)).toBe(idOf("/c.mp3", 1));

    // An analysis landing changes the list, not what is queued.
    queue.setTrackDecoded(idOf("/b.mp3") as string, { duration: 1, peaks: [] });
    queue.addResolvedFiles([resolved("/b.mp3"), resolved("/d.mp3")], false);
    expect(paths(queue)).toEqual(["/b.mp3", "/c.mp3", "/a.mp3", "/c.mp3", "/d.mp3"]);
  });

  test("a path queued twice through the dialog maps to the later entry", () => {
    const queue = createQueue();
    const dialogEntry = (path: string): NewTrack => ({
      id: pathTrackId(path),
      name: path,
      path,
    });
    queue.addTracks([dialogEntry("/a.mp3"), dialogEntry("/a.mp3")]);
    const later = queue.tracks.value[1]?.id;

    expect(queue.addResolvedFiles([resolved("/a.mp3")], true)).toBe(later);
    expect(queue.currentTrackId.value).toBe(later);
    expect(queue.tracks.value).toHaveLength(2);
  });
});

describe("lookups and updates by identifier", () => {
  test("status and decoded change only the named entry", () => {
    const queue = createQueue();
    queue.addTracks([entry("a"), entry("b")]);
    const decoded = { duration: 12.5, peaks: [0.5] };

    queue.setTrackStatus("b", "loading");
    queue.setTrackDecoded("a", decoded);

    expect(queue.indexOfTrack("b")).toBe(1);
    expect(queue.indexOfTrack("missing")).toBe(-1);
    expect(queue.tracks.value.map(({ id, status, decoded }) => ({ id, status, decoded }))).toEqual([
      { id: "a", status: "ready", decoded },
      { id: "b", status: "loading", decoded: undefined },
    ]);
    expect(queue.currentTrack.value?.decoded).toBe(decoded);
  });

  test("an unknown identifier changes nothing", () => {
    const queue = createQueue();
    queue.addTracks([entry("a")]);
    const before = queue.tracks.value;
    queue.setTrackStatus("x", "error");
    queue.setTrackDecoded("x", { duration: 1, peaks: [] });
    expect(queue.selectTrack("x")).toBe(false);
    expect(queue.tracks.value).toBe(before);
    expect(queue.currentTrackId.value).toBe("a");
  });

  test("selecting a queued entry makes it current", () => {
    const queue = createQueue();
    queue.addTracks([entry("a"), entry("b")]);
    expect(queue.selectTrack("b")).toBe(true);
    expect(queue.currentTrack.value?.id).toBe("b");
  });
});
