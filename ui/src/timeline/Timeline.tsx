import { formatTime } from "./format-time";
import { barHeightPercent, clickFraction, isPlayed } from "./waveform";

export interface TimelineProps {
  peaks: readonly number[];
  progress: number;
  position: number;
  duration: number;
  /** What a click on the row calls; none while there is no current track. */
  seek: ((fraction: number) => void) | null;
}

export function Timeline({ peaks, progress, position, duration, seek }: TimelineProps) {
  const bars = peaks.map((peak, i) => (
    <span
      key={i}
      class={isPlayed(i, peaks.length, progress) ? "waveformBar waveformBarPlayed" : "waveformBar"}
      style={{ height: `${barHeightPercent(peak)}%` }}
    />
  ));
  return (
    <div class="timeline">
      {seek ? (
        <button
          type="button"
          class="waveform waveformInteractive"
          aria-label="Seek through track"
          onClick={(event) => {
            const box = event.currentTarget.getBoundingClientRect();
            const fraction = clickFraction(event.clientX, box.left, box.width);
            if (fraction !== null) seek(fraction);
          }}
        >
          {bars}
        </button>
      ) : (
        <div class="waveform">{bars}</div>
      )}
      <div class="timeRow">
        <span>{formatTime(position)}</span>
        <span>{formatTime(duration)}</span>
      </div>
    </div>
  );
}
