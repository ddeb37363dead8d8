// Build-time generator for the "purr bumper": a short synthetic cat purr.
// Synthesised from a seeded PRNG so every build ships byte-identical audio
// and no recorded sample ever enters the tree.
//
// Usage: node tools/purr-sound.mjs OUT.wav

import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { pathToFileURL } from "node:url";

export const SAMPLE_RATE = 44100;
export const FRAMES = 366587; // ~8.31 s; the player's bumper slot expects this exact length
const SEED = 0x9e3779b9;
const PEAK = 10 ** (-3 / 20); // leave headroom so resampling in the host never clips

// mulberry32: tiny, fast and identical on every JS engine, unlike Math.random.
function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// One-pole coefficient for a given corner frequency.
const onePole = (hz) => 1 - Math.exp((-2 * Math.PI * hz) / SAMPLE_RATE);

// A purr is voiced on both breath directions; the exhale is a little louder,
// slower and darker, and the glottis briefly goes quiet at each reversal.
const BREATH = {
  inhale: { level: 0.72, rate: 26, cutoff: 620, dur: [1.6, 2.0] },
  exhale: { level: 1.0, rate: 23, cutoff: 430, dur: [1.9, 2.4] },
};
const GAP = [0.1, 0.18];
const RAMP = 0.18; // seconds of swell at each end of a breath phase
const DIP = 0.06; // the purr never fully stops at a reversal, it just sags
const FADE = 0.3; // seconds; keeps the bumper from starting or ending on a click

function breathSchedule(rand) {
  const between = (lo, hi) => lo + (hi - lo) * rand();
  const phases = [];
  let t = 0;
  let kind = "inhale";
  const total = FRAMES / SAMPLE_RATE;
  while (t < total - 1) {
    const dur = between(...BREATH[kind].dur);
    phases.push({ ...BREATH[kind], start: t, end: t + dur });
    t += dur + between(...GAP);
    kind = kind === "inhale" ? "exhale" : "inhale";
  }
  // Let the last breath run into the fade-out rather than leave a stub.
  phases[phases.length - 1].end = total + RAMP;
  return phases;
}

function synthesise() {
  const rand = mulberry32(SEED);
  const noise = () => rand() * 2 - 1;
  const phases = breathSchedule(rand);
  const out = new Float64Array(FRAMES);

  let phaseIdx = 0;
  let pulseLen = 0; // samples in the current laryngeal pulse
  let pulsePos = 0;
  let pulseGain = 1;
  let lp1 = 0,
    lp2 = 0,
    airLp = 0; // noise filter states
  let hpIn = 0,
    hpOut = 0; // DC blocker state
  const hpK = 1 - onePole(35);

  for (let i = 0; i < FRAMES; i++) {
    const t = i / SAMPLE_RATE;
    while (phaseIdx < phases.length - 1 && t >= phases[phaseIdx + 1].start) phaseIdx++;
    const ph = phases[phaseIdx];

    // Breath envelope: sine swell into and out of each phase, a dip in the gap.
    const edge = Math.max(0, Math.min(1, (t - ph.start) / RAMP, (ph.end - t) / RAMP));
    const breath = DIP + (ph.level - DIP) * Math.sin((Math.PI / 2) * edge) ** 2;

    // Each laryngeal pulse gets its own period and strength: real purrs are
    // never metronomic, and a fixed rate sounds like a motor.
    if (pulsePos >= pulseLen) {
      const rate = ph.rate * (1 + 0.07 * (rand() - 0.5));
      pulseLen = Math.round(SAMPLE_RATE / rate);
      pulsePos = 0;
      pulseGain = 0.8 + 0.4 * rand();
    }
    const p = pulsePos / pulseLen;
    const ms = (pulsePos / SAMPLE_RATE) * 1000;
    pulsePos++;

    // Fast attack, quick decay: the glottis snaps open then the burst dies
    // away well before the next pulse, which is what makes it read as a purr.
    const burst = pulseGain * (1 - Math.exp(-ms / 2.5)) * Math.exp(-ms / 9);

    // Two cascaded one-poles give a soft 12 dB/oct roll-off; the cutoff
    // follows the breath so the exhale sounds darker.
    const k = onePole(ph.cutoff);
    lp1 += k * (noise() - lp1);
    lp2 += k * (lp1 - lp2);
    const rasp = lp2 * 3.2;

    // A little pulse-locked harmonic body so it has chest, not just hiss.
    const body = 0.22 * Math.sin(2 * Math.PI * 3 * p) + 0.14 * Math.sin(2 * Math.PI * 5 * p);

    // Faint airflow between pulses keeps the gaps from sounding gated.
    airLp += onePole(300) * (noise() - airLp);

    const x = breath * (burst * (rasp + body) + 0.05 * airLp);

    // Block DC from the asymmetric bursts before it reaches the speaker.
    hpOut = hpK * (hpOut + x - hpIn);
    hpIn = x;
    out[i] = hpOut;
  }

  // Soft-saturate the rare noise spikes so normalising to the peak does not
  // leave the body of the purr quiet; the slight grit suits it anyway.
  let sq = 0;
  for (const v of out) sq += v * v;
  const drive = 1 / (4 * Math.sqrt(sq / FRAMES));
  for (let i = 0; i < FRAMES; i++) out[i] = Math.tanh(out[i] * drive);

  // Raised-cosine fades at both ends.
  const fadeLen = Math.round(FADE * SAMPLE_RATE);
  for (let i = 0; i < fadeLen; i++) {
    const g = 0.5 - 0.5 * Math.cos((Math.PI * i) / fadeLen);
    out[i] *= g;
    out[FRAMES - 1 - i] *= g;
  }

  // Remove any residual offset, then normalise to the target peak.
  let mean = 0;
  for (const v of out) mean += v;
  mean /= FRAMES;
  let peak = 0;
  for (let i = 0; i < FRAMES; i++) {
    out[i] -= mean;
    peak = Math.max(peak, Math.abs(out[i]));
  }
  const scale = (PEAK * 32767) / peak;
  const pcm = new Int16Array(FRAMES);
  for (let i = 0; i < FRAMES; i++) pcm[i] = Math.round(out[i] * scale);
  return pcm;
}

function encodeWav(pcm) {
  const dataBytes = pcm.length * 2;
  const bytes = new Uint8Array(44 + dataBytes);
  const view = new DataView(bytes.buffer);
  const ascii = (off, s) => [...s].forEach((c, j) => (bytes[off + j] = c.charCodeAt(0)));
  ascii(0, "RIFF");
  view.setUint32(4, 36 + dataBytes, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // linear PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, SAMPLE_RATE, true);
  view.setUint32(28, SAMPLE_RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, "data");
  view.setUint32(40, dataBytes, true);
  // Write samples explicitly little-endian rather than trusting host byte order.
  for (let i = 0; i < pcm.length; i++) view.setInt16(44 + i * 2, pcm[i], true);
  return bytes;
}

export function makePurrWav() {
  return encodeWav(synthesise());
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const target = process.argv[2];
  if (!target) {
    console.error("usage: node tools/purr-sound.mjs OUT.wav");
    process.exit(2);
  }
  const file = resolve(target);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, makePurrWav());
}
