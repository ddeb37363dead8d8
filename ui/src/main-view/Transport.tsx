import { Pause, Play, SkipBack, SkipForward } from "lucide-preact";

export interface TransportProps {
  playing: boolean;
  onPrevious(): void;
  onTogglePlay(): void;
  onNext(): void;
}

export function Transport({ playing, onPrevious, onTogglePlay, onNext }: TransportProps) {
  return (
    <div class="transport">
      <button
        type="button"
        class="iconButton large"
        aria-label="Previous track"
        onClick={onPrevious}
      >
        <SkipBack size={22} />
      </button>
      <button
        type="button"
        class="playButton"
        aria-label={playing ? "Pause" : "Play"}
        onClick={onTogglePlay}
      >
        {playing ? <Pause size={26} fill="currentColor" /> : <Play size={26} fill="currentColor" />}
      </button>
      <button type="button" class="iconButton large" aria-label="Next track" onClick={onNext}>
        <SkipForward size={22} />
      </button>
    </div>
  );
}
