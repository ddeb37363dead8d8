export { formatTime } from "./format-time";
export { Timeline, type TimelineProps } from "./Timeline";
export { barHeightPercent, clickFraction, isPlayed, placeholderPeaks } from "./waveform";
