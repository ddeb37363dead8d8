export const peakCount = 96;
/** The smallest divisor when normalising, so near-silence is not stretched to full height. */
const normalisationFloor = 0.001;
/** The smallest peak, so every bar stays visible. */
const peakFloor = 0.04;

/** What computePeaks reads of decoded audio; an AudioBuffer is one. */
export interface DecodedChannels {
  readonly numberOfChannels: number;
  readonly length: number;
  getChannelData(channel: number): Float32Array;
}

/**
 * The loudness outline: the frames cut into `count` buckets of equal size
 * (the last few frames that do not fill a bucket are left out), each bucket's
 * loudest frame by its mean absolute sample, scaled so the loudest bucket is 1.
 */
export function computePeaks(audio: DecodedChannels, count: number = peakCount): number[] {
  const frames = audio.length;
  const channels = Array.from({ length: audio.numberOfChannels }, (_, c) =>
    audio.getChannelData(c),
  );
  const size = Math.max(1, Math.floor(frames / count));
  const values: number[] = [];
  for (let bucket = 0; bucket < count; bucket++) {
    const start = bucket * size;
    const end = Math.min(frames, start + size);
    let loudest = 0;
    for (let frame = start; frame < end; frame++) {
      let sum = 0;
      for (const samples of channels) {
        const sample = samples[frame] ?? 0;
        // A NaN sample counts as silence rather than poisoning the bucket.
        if (!Number.isNaN(sample)) sum += Math.abs(sample);
      }
      loudest = Math.max(loudest, sum / channels.length);
    }
    values.push(loudest);
  }
  const scale = Math.max(normalisationFloor, ...values);
  return values.map((value) => Math.max(peakFloor, value / scale));
}
