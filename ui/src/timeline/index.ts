export { formatTime } from "./format-time";
export { Timeline, type TimelineProps } from "./Timeline";
export { placeholderPeaks } from "./waveform";
