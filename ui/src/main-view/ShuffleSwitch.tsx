import { Shuffle } from "lucide-preact";

export interface ShuffleSwitchProps {
  on: boolean;
  onToggle(): void;
}

/** Beside the transport: whether next and the end of a track follow a shuffled order. */
export function ShuffleSwitch({ on, onToggle }: ShuffleSwitchProps) {
  return (
    <button
      type="button"
      class={on ? "iconButton shuffleButton on" : "iconButton shuffleButton"}
      aria-label="Shuffle"
      aria-pressed={on}
      onClick={onToggle}
    >
      <Shuffle size={18} />
    </button>
  );
}
