import { describe, expect, test } from "vitest";
import { buffersFor, drawFrame, type AnalyserLike, type Pen } from "./draw";

/** A 2D context that writes down what is drawn, with the style in force at each shape. */
function recorder() {
  const calls: (string | number)[][] = [];
  const pen: Pen = {
    strokeStyle: "",
    fillStyle: "",
    lineWidth: 1,
    beginPath: () => void calls.push(["beginPath"]),
    moveTo: (x, y) => void calls.push(["moveTo", x, y]),
    lineTo: (x, y) => void calls.push(["lineTo", x, y]),
    stroke: () => void calls.push(["stroke", String(pen.strokeStyle), pen.lineWidth]),
    clearRect: (x, y, w, h) => void calls.push(["clearRect", x, y, w, h]),
    fillRect: (x, y, w, h) => void calls.push(["fillRect", String(pen.fillStyle), x, y, w, h]),
  };
  const fills = () => calls.filter((call) => call[0] === "fillRect").slice(1);
  return { pen, calls, fills };
}

/** An analyser of the player's size whose bins and samples are given by formulas. */
function analyser(bin: (i: number) => number, sample: (k: number) => number = () => 128) {
  const node: AnalyserLike = {
    fftSize: 2048,
    frequencyBinCount: 1024,
    getByteFrequencyData: (array) => array.forEach((_, i) => (array[i] = bin(i))),
    getByteTimeDomainData: (array) => array.forEach((_, k) => (array[k] = sample(k))),
  };
  return node;
}

function draw(node: AnalyserLike | null, active: boolean, mode: string, w = 720, h = 200) {
  const record = recorder();
  drawFrame(record.pen, w, h, node, active, mode, buffersFor(node));
  return record;
}

describe("a frame", () => {
  test("starts by wiping the canvas and laying the translucent backdrop", () => {
    const { calls } = draw(null, false, "spectrum");
    expect(calls.slice(0, 2)).toEqual([
      ["clearRect", 0, 0, 720, 200],
      ["fillRect", "rgba(6, 8, 8, 0.82)", 0, 0, 720, 200],
    ]);
  });

  test.each([
    ["no analyser", null, true],
    ["paused", analyser(() => 255), false],
  ])("%s: the faint idle line every 10 px across the middle", (_, node, active) => {
    const { calls } = draw(node, active, "bars", 95, 100);
    const points = calls.filter((call) => call[0] === "moveTo" || call[0] === "lineTo");
    expect(points).toHaveLength(10);
    expect(points[0]).toEqual(["moveTo", 0, 50]);
    expect(points[9]?.[1]).toBe(90);
    expect(points[9]?.[2]).toBeCloseTo(50 + Math.sin(3.6) * 8, 10);
    expect(calls.at(-1)).toEqual(["stroke", "rgba(245, 158, 11, 0.22)", 2]);
  });

  test("spectrum: 72 bands from every 14th bin, amber when quiet and green when full", () => {
    const { fills } = draw(
      analyser((i) => (i === 14 ? 255 : 0)),
      true,
      "anything else",
      720,
    );
    const bands = fills();
    expect(bands).toHaveLength(72);
    expect(bands[0]).toEqual(["fillRect", "hsla(38, 92%, 52%, 0.9)", 1, 197, 7, 3]);
    expect(bands[1]).toEqual(["fillRect", "hsla(116, 92%, 70%, 0.9)", 11, 16, 7, 184]);
  });

  test("bars: 28 from every 36th bin, the first amber, then green, at least 6 px high", () => {
    const { fills } = draw(
      analyser((i) => (i === 36 ? 255 : 0)),
      true,
      "bars",
      280,
    );
    const bars = fills();
    expect(bars).toHaveLength(28);
    expect(bars[0]).toEqual(["fillRect", "rgba(245, 158, 11, 0.86)", 4, 194, 4, 6]);
    expect(bars[1]).toEqual(["fillRect", "rgba(34, 197, 94, 0.82)", 14, 0, 4, 200]);
  });

  test("scope: all 2048 samples from edge to edge, silence just below the middle", () => {
    const { calls } = draw(
      analyser(
        () => 0,
        (k) => (k === 2047 ? 255 : 128),
      ),
      true,
      "waveform",
    );
    const points = calls.filter((call) => call[0] === "moveTo" || call[0] === "lineTo");
    expect(points).toHaveLength(2048);
    expect(points[0]).toEqual(["moveTo", 0, (128 / 255) * 200]);
    expect(points[2047]).toEqual(["lineTo", 720, 200]);
    expect(calls.at(-1)).toEqual(["stroke", "rgba(245, 158, 11, 0.95)", 2]);
  });
});
