import { pictureOf } from "./placement";

const descriptions = {
  spectrum: "The visualizer shows the spectrum of what plays, low notes at the left.",
  bars: "The visualizer shows what plays as 28 bars, low notes at the left.",
  waveform: "The visualizer shows the sound wave of what plays, as an oscilloscope would.",
} as const;

/** What the visualizer shows, in words, for a screen reader that does not read the picture. */
export function visualizerDescription(mode: string): string {
  return descriptions[pictureOf(mode)];
}
