import { signal } from "@preact/signals";
import { describe, expect, test } from "vitest";
import { createQueue } from "../queue";
import { createScope } from "../shared";
import { leftEverySeconds, resumableSeconds, resumeLongTracks } from "./resume";

const settle = () => new Promise((done) => setTimeout(done, 0));

function setUp(kept: Record<string, number> = {}) {
  const queue = createQueue();
  queue.addResolvedFiles(
    [
      { path: "/m/book.mp3", name: "book.mp3" },
      { path: "/m/song.mp3", name: "song.mp3" },
    ],
    false,
  );
  const [book, song] = queue.tracks.value.map((track) => track.id) as [string, string];
  const seeks: number[] = [];
  const playback = {
    playing: signal(false),
    position: signal(0),
    duration: signal(0),
    seekToSeconds(seconds: number) {
      seeks.push(seconds);
      this.position.value = seconds;
    },
  };
  const left: [string, number][] = [];
  const recalls: string[] = [];
  resumeLongTracks(
    {
      queue,
      playback,
      recall: async (path) => {
        recalls.push(path);
        return kept[path] ?? 0;
      },
      leave: (path, seconds) => void left.push([path, seconds]),
    },
    createScope(),
  );
  // As playback binds an entry: position and length start anew, then the length is known;
  // `playing` stays as it was for the track before.
  const pick = (id: string, duration: number) => {
    queue.selectTrack(id);
    playback.position.value = 0;
    playback.duration.value = duration;
  };
  return { queue, playback, seeks, left, recalls, pick, book, song };
}

describe("resuming long tracks", () => {
  test("a long track picked again goes on five seconds before where it was left", async () => {
    const t = setUp({ "/m/book.mp3": 1300 });
    t.pick(t.book, resumableSeconds);
    await settle();
    expect(t.recalls).toEqual(["/m/book.mp3"]);
    expect(t.seeks).toEqual([1295]);
    expect(t.left).toEqual([]);
  });

  test("where it stands is told as it plays, at a pause and when another entry is picked", () => {
    const t = setUp();
    t.pick(t.book, 3600);
    t.playback.playing.value = true;
    for (let seconds = 1; seconds <= 40; seconds++) t.playback.position.value = seconds;
    expect(t.left.map(([, seconds]) => seconds)).toEqual([
      1,
      1 + leftEverySeconds,
      1 + 2 * leftEverySeconds,
    ]);
    t.playback.position.value = 41;
    t.playback.playing.value = false;
    expect(t.left.at(-1)).toEqual(["/m/book.mp3", 41]);
    t.playback.playing.value = true;
    t.playback.position.value = 44;
    t.pick(t.song, 3600);
    expect(t.left.at(-1)).toEqual(["/m/book.mp3", 44]);
  });

  test("a song is never recalled nor told, and a track picked but not played tells nothing", async () => {
    const t = setUp({ "/m/song.mp3": 100 });
    t.pick(t.song, resumableSeconds - 1);
    t.playback.playing.value = true;
    t.playback.position.value = 100;
    t.playback.playing.value = false;
    t.pick(t.book, 3600);
    t.pick(t.song, 200);
    await settle();
    expect(t.recalls).toEqual(["/m/book.mp3"]);
    expect(t.left).toEqual([]);
    expect(t.seeks).toEqual([]);
  });

  test("a seek made before the host answers wins, and so does another pick", async () => {
    const t = setUp({ "/m/book.mp3": 1300 });
    t.pick(t.book, 3600);
    t.playback.position.value = 600;
    await settle();
    expect(t.seeks).toEqual([]);

    const again = setUp({ "/m/book.mp3": 1300 });
    again.pick(again.book, 3600);
    again.pick(again.song, 3600);
    await settle();
    expect(again.seeks).toEqual([]);
  });
});
