import { signal } from "@preact/signals";
import { describe, expect, test, vi } from "vitest";
import { installFakeEvents, installFakeHost, listingAnswer } from "../../test/fake-host";
import { createQueue } from "../queue";
import { createScope } from "../shared";
import { acceptDroppedFiles, acceptDroppedPaths, createDropHandlers } from "./drop";
import { fileNameOf, isAcceptedAudioFile, pathsFromDialogAnswer, pickerAccept } from "./files";
import { startHostDrops } from "./host-drops";
import { noticeOf, openingNotice } from "./notice";
import { openAudioFiles, openFoldersIntoQueue, openWithNativeDialog } from "./open";
import { playlistItems, saveQueueAsPlaylist } from "./save-playlist";
import { createUploads } from "./uploads";

const file = (name: string, type = "", lastModified = 1700000000000) =>
  new File(["data"], name, { type, lastModified });

describe("the drop filter", () => {
  test.each([
    ["SONG.FLAC", "", true],
    ["a.aif", "", true],
    ["a.aiff", "", true],
    ["a.aiffx", "", false],
    ["a.aif.txt", "", false],
    ["mp3", "", false],
    ["notes.txt", "text/plain", false],
    ["tune.mid", "audio/midi", true],
    ["clip.webm", "video/webm", true],
    ["voice.OPUS", "", true],
    ["Mix.m3u", "audio/x-mpegurl", false],
    ["radio.PLS", "audio/x-scpls", false],
    ["list.xspf", "application/xspf+xml", false],
  ])("%s (%s) accepted: %s", (name, type, accepted) => {
    expect(isAcceptedAudioFile({ name, type })).toBe(accepted);
  });

  test("the picker accepts the same extensions, in order", () => {
    expect(pickerAccept).toBe(".mp3,.wav,.flac,.aiff,.aif,.ogg,.oga,.m4a,.aac,.opus,.webm");
  });
});

describe("fileNameOf", () => {
  test.each([
    ["/music/a.mp3", "a.mp3"],
    ["C:\\Music\\b.flac", "b.flac"],
    ["/mixed\\dir/c.wav", "c.wav"],
    ["/music/albums/", "/music/albums/"],
    ["plain.ogg", "plain.ogg"],
  ])("%s → %s", (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});

describe("the native dialog's answer", () => {
  test.each([
    [null, []],
    [undefined, []],
    ["/a.mp3", ["/a.mp3"]],
    [
      ["/a.mp3", 3, null, "/b.wav", { path: "/c" }],
      ["/a.mp3", "/b.wav"],
    ],
    [42, []],
  ])("%j gives %j", (answer, paths) => {
    expect(pathsFromDialogAnswer(answer)).toEqual(paths);
  });
});

describe("opening through the native dialog", () => {
  test("asks for audio files and playlists, several at once", async () => {
    const host = installFakeHost({ "dialog|open": () => ["/m/b.mp3", "/m/a.mp3"] });
    expect(await openWithNativeDialog()).toEqual(["/m/b.mp3", "/m/a.mp3"]);
    expect(host.calls).toEqual([
      {
        cmd: "dialog|open",
        args: {
          filters: [
            {
              name: "Audio and playlists",
              extensions: [
                "mp3",
                "wav",
                "flac",
                "aiff",
                "aif",
                "ogg",
                "oga",
                "m4a",
                "aac",
                "opus",
                "webm",
                "m3u",
                "m3u8",
                "pls",
                "xspf",
              ],
            },
          ],
          multiple: true,
        },
      },
    ]);
  });

  test("chosen audio files are queued at once in order; playlists follow as the host reads them", async () => {
    const events = installFakeEvents();
    const host = installFakeHost({
      "dialog|open": () => ["/m/b.mp3", "/m/Mix.m3u8", "/m/a.mp3"],
      list_audio_files: listingAnswer(events, [[{ path: "/m/c.ogg", name: "c.ogg" }]], {
        skipped: 2,
        problems: ["Bad.pls: it does not begin with [playlist]."],
      }),
    });
    const queue = createQueue();
    await openAudioFiles(queue);
    expect(queue.tracks.value.map(({ name, path }) => ({ name, path }))).toEqual([
      { name: "b.mp3", path: "/m/b.mp3" },
      { name: "a.mp3", path: "/m/a.mp3" },
      { name: "c.ogg", path: "/m/c.ogg" },
    ]);
    expect(queue.currentTrack.value?.path).toBe("/m/b.mp3");
    expect(host.calls[1]).toMatchObject({
      cmd: "list_audio_files",
      args: { paths: ["/m/Mix.m3u8"], cwd: "/", picked: true },
    });
    expect(openingNotice.value).toBe(
      "2 entries were skipped: outside the folders the player may read, missing or not audio. " +
        "Not read: Bad.pls: it does not begin with [playlist].",
    );
  });

  test("chosen folders are walked by the host, their files queued as found", async () => {
    const events = installFakeEvents();
    const host = installFakeHost({
      "dialog|folders": () => ["/m/Album"],
      list_audio_files: listingAnswer(events, [
        [{ path: "/m/Album/1.wav", name: "1.wav" }],
        [{ path: "/m/Album/CD 2/1.wav", name: "1.wav" }],
      ]),
    });
    const queue = createQueue();
    openingNotice.value = "an earlier one";
    await openFoldersIntoQueue(queue);
    expect(queue.tracks.value.map(({ path }) => path)).toEqual([
      "/m/Album/1.wav",
      "/m/Album/CD 2/1.wav",
    ]);
    expect(host.commands()).toEqual(["dialog|folders", "list_audio_files"]);
    expect(openingNotice.value).toBeNull();
  });

  test("the same file opened twice is queued twice under two identifiers", async () => {
    installFakeHost({ "dialog|open": () => "/m/a.mp3" });
    const queue = createQueue();
    await openAudioFiles(queue);
    await openAudioFiles(queue);
    const [first, second] = queue.tracks.value;
    expect(first?.path).toBe("/m/a.mp3");
    expect(second?.path).toBe("/m/a.mp3");
    expect(first?.id).not.toBe(second?.id);
  });

  test("a cancelled dialog adds nothing and offers no picker", async () => {
    const host = installFakeHost({ "dialog|open": () => null });
    const picker = vi.fn(async () => []);
    const queue = createQueue();
    await openAudioFiles(queue, picker);
    expect(queue.tracks.value).toEqual([]);
    expect(picker).not.toHaveBeenCalled();
    expect(host.commands()).toEqual(["dialog|open"]);
  });

  test.each([
    ["no host at all", () => {}],
    ["a failing dialog", () => installFakeHost({ "dialog|open": () => Promise.reject("boom") })],
  ])("with %s the web view's picker takes over", async (_, setUp) => {
    setUp();
    const picked = [{ id: "x", name: "x.mp3" }];
    const picker = vi.fn(async () => picked);
    await expect(openWithNativeDialog()).resolves.toBeNull();
    const queue = createQueue();
    await openAudioFiles(queue, picker);
    expect(queue.tracks.value.map(({ id }) => id)).toEqual(["x"]);
  });
});

describe("what a request left out", () => {
  test.each([
    [{ skipped: 0, capped: false, problems: [] }, null],
    [
      { skipped: 1, capped: false, problems: [] },
      "1 entry was skipped: outside the folders the player may read, missing or not audio.",
    ],
    [
      { skipped: 12345, capped: true, problems: ["a.m3u: it is not a text file.", "b.xspf: x."] },
      "Only the first 10,000 files were added; the rest were left out. 12,345 entries were " +
        "skipped: outside the folders the player may read, missing or not audio. " +
        "Not read: a.m3u: it is not a text file. Not read: b.xspf: x.",
    ],
  ])("%o → %s", (end, notice) => {
    expect(noticeOf(end, 10000)).toBe(notice);
  });
});

describe("dropping files", () => {
  test("queues the audio files in drop order, without paths, with their files", () => {
    const queue = createQueue();
    acceptDroppedFiles([file("b.ogg"), file("readme.txt", "text/plain"), file("a.WAV")], queue);

    expect(queue.tracks.value.map(({ id, name, path }) => ({ id, name, path }))).toEqual([
      { id: "b.ogg:1700000000000:4", name: "b.ogg", path: undefined },
      { id: "a.WAV:1700000000000:4", name: "a.WAV", path: undefined },
    ]);
    expect(queue.tracks.value.every((track) => track.file instanceof File)).toBe(true);
    expect(queue.currentTrack.value?.name).toBe("b.ogg");
  });

  test("the same file dropped again gets an identifier of its own", () => {
    const queue = createQueue();
    acceptDroppedFiles([file("a.mp3")], queue);
    acceptDroppedFiles([file("a.mp3"), file("a.mp3")], queue);
    expect(queue.tracks.value.map((track) => track.id)).toEqual([
      "a.mp3:1700000000000:4",
      "a.mp3:1700000000000:4:2",
      "a.mp3:1700000000000:4:3",
    ]);
  });

  test("drag over allows the drop and lights the zone; the drop clears it and hands on the files", () => {
    const active = signal(false);
    const accept = vi.fn();
    const handlers = createDropHandlers(active, accept);
    const files = [file("a.mp3")];
    const event = () => ({ preventDefault: vi.fn(), dataTransfer: { files } });

    const over = event();
    handlers.onDragOver(over);
    expect(over.preventDefault).toHaveBeenCalled();
    expect(active.value).toBe(true);

    handlers.onDragLeave(event());
    expect(active.value).toBe(false);

    handlers.onDragOver(event());
    const drop = event();
    handlers.onDrop(drop);
    expect(drop.preventDefault).toHaveBeenCalled();
    expect(active.value).toBe(false);
    expect(accept).toHaveBeenCalledWith(files);
  });

  test("dropping only other files adds nothing and clears the highlight", () => {
    const queue = createQueue();
    const active = signal(true);
    const handlers = createDropHandlers(active, (files) => acceptDroppedFiles(files, queue));
    handlers.onDrop({
      preventDefault() {},
      dataTransfer: { files: [file("a.txt", "text/plain"), file("b.png", "image/png")] },
    });
    expect(active.value).toBe(false);
    expect(queue.tracks.value).toEqual([]);
    expect(queue.currentTrackId.value).toBeNull();
  });
});

describe("files dropped with their paths", () => {
  test("the drop filter keeps audio by name or type; entries are made as the dialog's", () => {
    const queue = createQueue();
    acceptDroppedPaths(
      [
        { path: "/m/notes.txt", type: "text/plain" },
        { path: "/m/B.FLAC", type: "" },
        { path: "/m/theme.mid", type: "audio/midi" },
        { path: "/m/cover.png", type: "image/png" },
        { path: "/m/Album/", type: "inode/directory" },
      ],
      queue,
    );
    const [flac, midi] = queue.tracks.value;
    expect(queue.tracks.value.map(({ name, path }) => ({ name, path }))).toEqual([
      { name: "B.FLAC", path: "/m/B.FLAC" },
      { name: "theme.mid", path: "/m/theme.mid" },
    ]);
    expect(flac?.id).toMatch(/^\/m\/B\.FLAC:\d+:[0-9a-z]{8}$/);
    expect(flac?.file).toBeUndefined();
    expect(queue.currentTrackId.value).toBe(flac?.id);
    expect(midi?.status).toBe("idle");
  });

  test("a dropped folder or playlist goes to the host, what it finds after the files", async () => {
    vi.stubGlobal("__QUORL_LOCAL_FILES__", "http://127.0.0.1:1/s/");
    const events = installFakeEvents();
    const host = installFakeHost({
      list_audio_files: listingAnswer(events, [[{ path: "/m/Album/1 a.wav", name: "1 a.wav" }]]),
    });
    const queue = createQueue();
    await acceptDroppedPaths(
      [
        { path: "/m/Album", type: "application/octet-stream" },
        { path: "/m/b.wav", type: "audio/x-wav" },
        { path: "/m/Mix.pls", type: "audio/x-scpls" },
      ],
      queue,
    );
    expect(queue.tracks.value.map(({ path }) => path)).toEqual(["/m/b.wav", "/m/Album/1 a.wav"]);
    expect(host.calls).toMatchObject([
      {
        cmd: "list_audio_files",
        args: { paths: ["/m/Album", "/m/Mix.pls"], cwd: "/", picked: true },
      },
    ]);
  });

  test("the host's drag lights the zone until it leaves or drops; the drop queues the files", () => {
    const events = installFakeEvents();
    const scope = createScope();
    const active = signal(false);
    const accept = vi.fn();
    startHostDrops(scope, { active, accept });

    events.emit("file-drag", { over: true });
    expect(active.value).toBe(true);
    events.emit("file-drag", { over: false });
    expect(active.value).toBe(false);

    events.emit("file-drag", { over: true });
    events.emit("file-drag", { over: "yes" });
    expect(active.value).toBe(true);
    events.emit("dropped-files", {
      files: [{ path: "/m/a.wav", type: "audio/x-wav" }, { path: 3 }, "b.wav", null],
    });
    expect(active.value).toBe(false);
    expect(accept).toHaveBeenCalledWith([{ path: "/m/a.wav", type: "audio/x-wav" }]);

    // Nothing dropped, or a malformed drop, still ends the drag.
    events.emit("file-drag", { over: true });
    events.emit("dropped-files", null);
    expect(active.value).toBe(false);
    expect(accept).toHaveBeenLastCalledWith([]);

    scope.dispose();
    events.emit("file-drag", { over: true });
    events.emit("dropped-files", { files: [{ path: "/m/c.wav", type: "" }] });
    expect(active.value).toBe(false);
    expect(accept).toHaveBeenCalledTimes(2);
  });
});

describe("uploads", () => {
  const picked = (id: string) => ({ id, file: new File(["bytes"], `${id}.mp3`) });

  function setup() {
    const waiting: { file: Blob; settle(id: number | null): void }[] = [];
    const upload = vi.fn(
      (file: Blob) =>
        new Promise<number>((resolve, reject) =>
          waiting.push({
            file,
            settle: (id) => (id === null ? reject(new Error("507")) : resolve(id)),
          }),
        ),
    );
    const release = vi.fn(async () => {});
    return { uploads: createUploads({ upload, release }), upload, release, waiting };
  }

  test("a path is read in place; a file is uploaded once, whoever asks; nothing else has a source", async () => {
    const t = setup();
    await expect(t.uploads.sourceOf({ id: "p", path: "/m/a.mp3" })).resolves.toEqual({
      path: "/m/a.mp3",
    });
    await expect(t.uploads.sourceOf({ id: "n" })).resolves.toBeNull();

    const entry = picked("f");
    const forPlayback = t.uploads.sourceOf(entry);
    const forAnalysis = t.uploads.sourceOf(entry);
    expect(t.upload).toHaveBeenCalledTimes(1);
    expect(t.waiting[0]?.file).toBe(entry.file);
    t.waiting[0]?.settle(4);
    await expect(Promise.all([forPlayback, forAnalysis])).resolves.toEqual([
      { upload: 4 },
      { upload: 4 },
    ]);
    await expect(t.uploads.sourceOf(entry)).resolves.toEqual({ upload: 4 });
    expect(t.upload).toHaveBeenCalledTimes(1);
  });

  test("a failed upload gives no source, and the next request tries again", async () => {
    const t = setup();
    const entry = picked("f");
    const failing = t.uploads.sourceOf(entry);
    t.waiting[0]?.settle(null);
    await expect(failing).resolves.toBeNull();
    const retried = t.uploads.sourceOf(entry);
    expect(t.upload).toHaveBeenCalledTimes(2);
    t.waiting[1]?.settle(5);
    await expect(retried).resolves.toEqual({ upload: 5 });
  });

  test("an entry that leaves the queue has its upload released, once it has come", async () => {
    const t = setup();
    const tracks = signal([{ id: "a" }, { id: "b" }, { id: "c" }]);
    const stop = t.uploads.follow(tracks);
    const done = t.uploads.sourceOf(picked("a"));
    void t.uploads.sourceOf(picked("b"));
    t.waiting[0]?.settle(1);
    await done;

    tracks.value = [{ id: "c" }];
    await vi.waitFor(() => expect(t.release).toHaveBeenCalledWith(1));
    expect(t.release).toHaveBeenCalledTimes(1);
    // The one still under way is released when it comes.
    t.waiting[1]?.settle(2);
    await vi.waitFor(() => expect(t.release).toHaveBeenCalledWith(2));

    // Gone from the queue means gone: a new request uploads afresh.
    void t.uploads.sourceOf(picked("a"));
    expect(t.upload).toHaveBeenCalledTimes(3);

    stop();
    tracks.value = [];
    await Promise.resolve();
    expect(t.release).toHaveBeenCalledTimes(2);
  });
});

describe("saving the queue as a playlist", () => {
  function queueOfThree() {
    const queue = createQueue();
    queue.addResolvedFiles(
      [
        { path: "/m/a.wav", name: "a.wav" },
        { path: "/m/b.wav", name: "b.wav" },
      ],
      false,
    );
    queue.addTracks([{ id: "u", name: "picked.mp3", file: file("picked.mp3") }]);
    const [first] = queue.tracks.value;
    if (first) {
      queue.setTrackDecoded(first.id, {
        duration: 61.5,
        peaks: [],
        tags: { title: "Intro", artist: "Band" },
      });
    }
    return queue;
  }

  test("entries with a path, in order, with what their analysis knows", () => {
    expect(playlistItems(queueOfThree().tracks.value)).toEqual([
      { path: "/m/a.wav", title: "Intro", duration: 61.5, artist: "Band" },
      { path: "/m/b.wav", title: "b.wav" },
    ]);
  });

  test.each([
    [
      "saved",
      () => "/m/Mix.m3u8",
      "Saved 2 entries to Mix.m3u8. 1 entry was left out, having no path on disk.",
    ],
    ["cancelled", () => null, "before"],
    [
      "refused",
      () => Promise.reject("the disk is full"),
      "The playlist was not saved: the disk is full.",
    ],
  ])("%s: the notice says so", async (_, answer, notice) => {
    const host = installFakeHost({ "playlist|save": answer });
    openingNotice.value = "before";
    await saveQueueAsPlaylist(queueOfThree());
    expect(host.calls[0]?.args).toMatchObject({
      entries: [{ path: "/m/a.wav" }, { path: "/m/b.wav" }],
    });
    expect(openingNotice.value).toBe(notice);
  });
});
