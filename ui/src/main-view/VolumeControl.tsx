import { Volume1, Volume2 } from "lucide-preact";

/** Above this the louder icon shows. */
const loudVolume = 0.55;

export interface VolumeControlProps {
  volume: number;
  onChange(volume: number): void;
}

export function VolumeControl({ volume, onChange }: VolumeControlProps) {
  return (
    <label class="volumeControl">
      {volume > loudVolume ? <Volume2 size={18} /> : <Volume1 size={18} />}
      <input
        type="range"
        min={0}
        max={1}
        step={0.01}
        value={volume}
        aria-label="Volume"
        aria-valuetext={`${Math.round(volume * 100)} %`}
        onInput={(event) => onChange(Number(event.currentTarget.value))}
      />
    </label>
  );
}
