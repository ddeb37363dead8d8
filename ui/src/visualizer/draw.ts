/** What drawing uses of a 2D context; a CanvasRenderingContext2D is one. */
export type Pen = Pick<
  CanvasRenderingContext2D,
  "beginPath" | "moveTo" | "lineTo" | "stroke" | "fillRect" | "clearRect"
> & {
  strokeStyle: CanvasRenderingContext2D["strokeStyle"];
  fillStyle: CanvasRenderingContext2D["fillStyle"];
  lineWidth: number;
};

export type VisualizerMode = "spectrum" | "bars" | "waveform";

/** "waveform" and "bars" are their own pictures; anything else is the spectrum. */
export function pictureOf(mode: string): VisualizerMode {
  return mode === "waveform" || mode === "bars" ? mode : "spectrum";
}

const backdrop = "rgba(6, 8, 8, 0.82)";
const idleColour = "rgba(245, 158, 11, 0.22)";
const scopeColour = "rgba(245, 158, 11, 0.95)";
const barColours = ["rgba(245, 158, 11, 0.86)", "rgba(34, 197, 94, 0.82)"] as const;

/** Wipes the previous frame and lays the translucent backdrop over the canvas colour. */
export function clearFrame(pen: Pen, w: number, h: number): void {
  pen.clearRect(0, 0, w, h);
  pen.fillStyle = backdrop;
  pen.fillRect(0, 0, w, h);
}

/** A faint, still sine line across the middle: nothing plays. */
export function drawIdleLine(pen: Pen, w: number, h: number): void {
  pen.strokeStyle = idleColour;
  pen.lineWidth = 2;
  pen.beginPath();
  for (let x = 0; x < w; x += 10) {
    const y = h * 0.5 + Math.sin(x * 0.04) * 8;
    if (x === 0) pen.moveTo(x, y);
    else pen.lineTo(x, y);
  }
  pen.stroke();
}

/** The time-domain samples as one trace; silence (128) lies just below the middle. */
export function drawScope(pen: Pen, w: number, h: number, samples: Uint8Array): void {
  pen.strokeStyle = scopeColour;
  pen.lineWidth = 2;
  pen.beginPath();
  const last = samples.length - 1;
  samples.forEach((value, k) => {
    const x = last > 0 ? (k / last) * w : 0;
    const y = (value / 255) * h;
    if (k === 0) pen.moveTo(x, y);
    else pen.lineTo(x, y);
  });
  pen.stroke();
}

/** 28 thick bars from every step-th frequency bin, amber and green in turn. */
export function drawBars(pen: Pen, w: number, h: number, bins: Uint8Array): void {
  const count = 28;
  const step = Math.max(1, Math.floor(bins.length / count));
  const slot = w / count;
  for (let i = 0; i < count; i++) {
    const v = (bins[i * step] ?? 0) / 255;
    const height = Math.max(6, v * h);
    pen.fillStyle = barColours[i % 2]!;
    pen.fillRect(i * slot + 4, h - height, Math.max(4, slot - 8), height);
  }
}

/** 72 narrow bands whose colour runs from amber at silence to green at full scale. */
export function drawSpectrum(pen: Pen, w: number, h: number, bins: Uint8Array): void {
  const count = 72;
  const step = Math.max(1, Math.floor(bins.length / count));
  const slot = w / count;
  for (let i = 0; i < count; i++) {
    const v = (bins[i * step] ?? 0) / 255;
    const height = Math.max(3, v * h * 0.92);
    pen.fillStyle = `hsla(${38 + v * 78}, 92%, ${52 + v * 18}%, 0.9)`;
    pen.fillRect(i * slot + 1, h - height, Math.max(2, slot - 3), height);
  }
}

/** The analyser operations a frame reads. */
export type AnalyserLike = Pick<
  AnalyserNode,
  "frequencyBinCount" | "fftSize" | "getByteFrequencyData" | "getByteTimeDomainData"
>;

export interface FrameBuffers {
  frequency: Uint8Array<ArrayBuffer>;
  timeDomain: Uint8Array<ArrayBuffer>;
}

export function buffersFor(analyser: AnalyserLike | null): FrameBuffers {
  return {
    frequency: new Uint8Array(analyser ? analyser.frequencyBinCount : 256),
    timeDomain: new Uint8Array(analyser ? analyser.fftSize : 1024),
  };
}

/** One whole frame: the idle line, or the chosen picture of the analyser's current data. */
export function drawFrame(
  pen: Pen,
  w: number,
  h: number,
  analyser: AnalyserLike | null,
  active: boolean,
  mode: string,
  buffers: FrameBuffers,
): void {
  clearFrame(pen, w, h);
  if (!analyser || !active) return drawIdleLine(pen, w, h);
  const picture = pictureOf(mode);
  if (picture === "waveform") {
    analyser.getByteTimeDomainData(buffers.timeDomain);
    return drawScope(pen, w, h, buffers.timeDomain);
  }
  analyser.getByteFrequencyData(buffers.frequency);
  if (picture === "bars") drawBars(pen, w, h, buffers.frequency);
  else drawSpectrum(pen, w, h, buffers.frequency);
}
