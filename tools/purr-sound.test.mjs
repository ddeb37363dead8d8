import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { makePurrWav } from "./purr-sound.mjs";

const RATE = 44100;
const wav = makePurrWav();
const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
const samples = Array.from({ length: (wav.length - 44) / 2 }, (_, i) =>
  view.getInt16(44 + i * 2, true),
);

const ascii = (off) => String.fromCharCode(...wav.subarray(off, off + 4));

test("header is plain 16-bit mono PCM at 44.1 kHz with the expected sizes", () => {
  assert.equal(wav.length, 733218);
  const fields = [
    ["RIFF id", 0, "ascii", "RIFF"],
    ["RIFF size", 4, "u32", 733210],
    ["WAVE id", 8, "ascii", "WAVE"],
    ["fmt id", 12, "ascii", "fmt "],
    ["fmt size", 16, "u32", 16],
    ["format", 20, "u16", 1],
    ["channels", 22, "u16", 1],
    ["sample rate", 24, "u32", 44100],
    ["byte rate", 28, "u32", 88200],
    ["block align", 32, "u16", 2],
    ["bits", 34, "u16", 16],
    ["data id", 36, "ascii", "data"],
    ["data size", 40, "u32", 733174],
  ];
  for (const [name, off, kind, want] of fields) {
    const got =
      kind === "ascii"
        ? ascii(off)
        : kind === "u32"
          ? view.getUint32(off, true)
          : view.getUint16(off, true);
    assert.equal(got, want, name);
  }
  assert.equal(samples.length, 366587);
});

test("output is byte-identical across calls", () => {
  assert.deepEqual(makePurrWav(), wav);
});

test("CLI writes the same bytes, creating missing folders", () => {
  const dir = mkdtempSync(join(tmpdir(), "purr-"));
  try {
    const out = join(dir, "nested", "purr.wav");
    execFileSync(process.execPath, [
      fileURLToPath(new URL("./purr-sound.mjs", import.meta.url)),
      out,
    ]);
    assert.deepEqual(new Uint8Array(readFileSync(out)), wav);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("level: about -3 dBFS peak, never clipped, negligible DC, clearly audible", () => {
  let peak = 0,
    sum = 0,
    sq = 0;
  for (const s of samples) {
    peak = Math.max(peak, Math.abs(s));
    sum += s;
    sq += s * s;
  }
  const peakDb = 20 * Math.log10(peak / 32768);
  assert.ok(peakDb > -4 && peakDb < -2.5, `peak ${peakDb.toFixed(2)} dBFS`);
  assert.ok(peak < 32767, "clipped sample");
  assert.ok(Math.abs(sum / samples.length) < 20, `DC ${sum / samples.length}`);
  assert.ok(Math.sqrt(sq / samples.length) > 1500, "too quiet");
  // Zero fades at both ends so the bumper cannot click when it starts or stops.
  assert.ok(Math.abs(samples[0]) < 50 && Math.abs(samples.at(-1)) < 50);
});

test("energy sits low, like a purr rather than hiss or a whine", () => {
  // RMS frequency from the slope-to-level ratio: cheap stand-in for a spectrum centroid.
  let dx = 0,
    xx = 0;
  for (let i = 1; i < samples.length; i++) {
    dx += (samples[i] - samples[i - 1]) ** 2;
    xx += samples[i] ** 2;
  }
  const hz = (RATE / (2 * Math.PI)) * Math.sqrt(dx / xx);
  assert.ok(hz > 100 && hz < 1000, `rms frequency ${hz.toFixed(0)} Hz`);
});

// Rectified signal averaged over 1 ms blocks: the loudness contour.
const BLOCK = 44;
const envRate = RATE / BLOCK;
const env = [];
for (let i = 0; i + BLOCK <= samples.length; i += BLOCK) {
  let a = 0;
  for (let j = i; j < i + BLOCK; j++) a += Math.abs(samples[j]);
  env.push(a / BLOCK);
}

test("loudness pulses at the laryngeal rate of a purr (20-30 Hz)", () => {
  const mean = env.reduce((a, b) => a + b, 0) / env.length;
  const power = (f) => {
    let re = 0,
      im = 0;
    for (let n = 0; n < env.length; n++) {
      const w = (2 * Math.PI * f * n) / envRate;
      re += (env[n] - mean) * Math.cos(w);
      im += (env[n] - mean) * Math.sin(w);
    }
    return re * re + im * im;
  };
  const spectrum = [];
  for (let f = 10; f <= 60; f += 0.25) spectrum.push([f, power(f)]);
  const [peakHz, peakPow] = spectrum.reduce((best, cur) => (cur[1] > best[1] ? cur : best));
  const median = spectrum.map(([, p]) => p).sort((a, b) => a - b)[spectrum.length >> 1];
  assert.ok(peakHz >= 20 && peakHz <= 30, `modulation peak at ${peakHz} Hz`);
  assert.ok(peakPow > 10 * median, "pulse rate does not stand out of the modulation spectrum");
});

test("breathing: loudness swells and dips over seconds, several times", () => {
  // 200 ms windows over the stretch clear of the fades.
  const win = Math.round(0.2 * envRate);
  const levels = [];
  for (let i = Math.round(0.5 * envRate); i + win <= env.length - 0.5 * envRate; i += win) {
    levels.push(env.slice(i, i + win).reduce((a, b) => a + b, 0) / win);
  }
  const sorted = [...levels].sort((a, b) => a - b);
  const loud = sorted[Math.floor(sorted.length * 0.75)];
  assert.ok(sorted[0] < loud / 3, "no breath reversal dip");
  // Count dips separated by loud stretches: an 8 s purr spans a few breaths.
  let dips = 0,
    inDip = false;
  for (const l of levels) {
    if (!inDip && l < loud / 3) (dips++, (inDip = true));
    else if (inDip && l > loud * 0.7) inDip = false;
  }
  assert.ok(dips >= 2 && dips <= 5, `${dips} breath dips`);
});
