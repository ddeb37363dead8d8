import { describe, expect, test } from "vitest";
import { createQueue, type Track } from "../queue";
import { createScope } from "../shared";
import { analyseInBackground } from "./background";

const settle = () => new Promise((done) => setTimeout(done, 0));

function setUp(kept: readonly string[] = []) {
  const queue = createQueue();
  const asked: string[] = [];
  const recalled: string[][] = [];
  // As the host answers: what it kept lands at once, in one change.
  const recallKnown = async (tracks: readonly Track[]) => {
    recalled.push(tracks.map((track) => track.name));
    await Promise.resolve();
    const known = tracks.filter((track) => kept.includes(track.name));
    queue.setTracksDecoded(new Map(known.map((track) => [track.id, { duration: 1, peaks: [] }])));
  };
  const pending = new Map<string, () => void>();
  let inFlight = 0;
  let mostInFlight = 0;
  // As the analysis does it: the entry stays "idle" while it is analysed, and its outcome lands
  // only later.
  const analyzeInBackground = (track: Track) => {
    asked.push(track.name);
    mostInFlight = Math.max(mostInFlight, ++inFlight);
    return new Promise<void>((resolve) =>
      pending.set(track.name, () => {
        inFlight--;
        resolve();
      }),
    );
  };
  const finish = async (name: string) => {
    pending.get(name)?.();
    await settle();
  };
  const scope = createScope();
  analyseInBackground(queue, { analyzeInBackground, recallKnown }, scope);
  return { queue, asked, recalled, finish, scope, mostInFlight: () => mostInFlight };
}

const files = (...names: string[]) => names.map((name) => ({ path: `/m/${name}`, name }));

describe("analysing the queue in the background", () => {
  test("every entry with a path is analysed, one at a time, in queue order", async () => {
    const run = setUp();
    run.queue.addResolvedFiles(files("a.wav", "b.wav"), false);
    run.queue.addTracks([{ id: "c:1:2", name: "c.wav", file: new File([], "c.wav") }]);
    run.queue.addResolvedFiles(files("d.wav"), false);
    await settle();
    expect(run.asked).toEqual(["a.wav"]);
    await run.finish("a.wav");
    await run.finish("b.wav");
    await run.finish("d.wav");
    expect(run.asked).toEqual(["a.wav", "b.wav", "d.wav"]);
    expect(run.mostInFlight()).toBe(1);
  });

  test("what the host kept is asked for all at once, first; only the rest is decoded", async () => {
    const run = setUp(["a.wav", "c.wav"]);
    run.queue.addResolvedFiles(files("a.wav", "b.wav", "c.wav"), false);
    await settle();
    expect(run.recalled).toEqual([["a.wav", "b.wav", "c.wav"]]);
    expect(run.asked).toEqual(["b.wav"]);
    run.queue.addResolvedFiles(files("d.wav"), false);
    await run.finish("b.wav");
    await settle();
    expect(run.recalled).toEqual([["a.wav", "b.wav", "c.wav"], ["d.wav"]]);
    expect(run.asked).toEqual(["b.wav", "d.wav"]);
  });

  test("an entry already being analysed, as the current one is, is passed over", async () => {
    const run = setUp();
    run.queue.addResolvedFiles(files("a.wav"), false);
    run.queue.addResolvedFiles(files("b.wav"), false);
    run.queue.setTrackStatus(run.queue.tracks.value[1]!.id, "loading");
    await run.finish("a.wav");
    expect(run.asked).toEqual(["a.wav"]);
  });

  // Each step begins where the last left off; an entry taken out before that place must not make
  // the look skip the one moved into it.
  test.each([
    { removed: "a.wav", when: "while it is analysed", done: [], asked: ["a", "b", "c", "d"] },
    { removed: "a.wav", when: "once it is analysed", done: ["a"], asked: ["a", "b", "c", "d"] },
    { removed: "b.wav", when: "while it is analysed", done: ["a"], asked: ["a", "b", "c", "d"] },
    { removed: "d.wav", when: "before it is reached", done: ["a"], asked: ["a", "b", "c"] },
  ])("$removed taken out $when: the others are still analysed in queue order", async (c) => {
    const run = setUp();
    run.queue.addResolvedFiles(files("a.wav", "b.wav", "c.wav", "d.wav"), false);
    await settle();
    for (const name of c.done) await run.finish(`${name}.wav`);
    const entry = run.queue.tracks.value.find((track) => track.name === c.removed);
    run.queue.removeTrack(entry!.id);
    for (const name of ["a", "b", "c", "d"]) await run.finish(`${name}.wav`);
    expect(run.asked).toEqual(c.asked.map((name) => `${name}.wav`));
  });

  test("nothing new starts once the scope has ended", async () => {
    const run = setUp();
    run.queue.addResolvedFiles(files("a.wav", "b.wav"), false);
    await settle();
    run.scope.dispose();
    await run.finish("a.wav");
    expect(run.recalled).toEqual([["a.wav", "b.wav"]]);
    expect(run.asked).toEqual(["a.wav"]);
  });
});
