import { useRef } from "preact/hooks";
import { formatTime } from "./format-time";
import { nextSpoken, positionText, type Spoken } from "./spoken-position";
import { barHeightPercent, clickFraction, isPlayed } from "./waveform";

export interface TimelineProps {
  peaks: ArrayLike<number>;
  progress: number;
  position: number;
  duration: number;
  playing: boolean;
  /** What a click on the row calls; none while there is no current track. */
  seek: ((fraction: number) => void) | null;
}

export function Timeline({ peaks, progress, position, duration, playing, seek }: TimelineProps) {
  const spokenRef = useRef<Spoken | null>(null);
  const spoken = nextSpoken(spokenRef.current, position, duration, playing, performance.now());
  spokenRef.current = spoken;
  const bars = Array.from(peaks, (peak, i) => (
    <span
      key={i}
      class={isPlayed(i, peaks.length, progress) ? "waveformBar waveformBarPlayed" : "waveformBar"}
      style={{ height: `${barHeightPercent(peak)}%` }}
    />
  ));
  return (
    <div class="timeline">
      {seek ? (
        // The keys that move it are the view's own (see keyboard/), so it needs no handler here.
        <div
          role="slider"
          tabIndex={0}
          class="waveform waveformInteractive"
          aria-label="Seek through track"
          aria-valuemin={0}
          aria-valuemax={Math.floor(spoken.duration)}
          aria-valuenow={Math.floor(spoken.position)}
          aria-valuetext={positionText(spoken.position, spoken.duration)}
          onClick={(event) => {
            const box = event.currentTarget.getBoundingClientRect();
            const fraction = clickFraction(event.clientX, box.left, box.width);
            if (fraction !== null) seek(fraction);
          }}
        >
          {bars}
        </div>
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
