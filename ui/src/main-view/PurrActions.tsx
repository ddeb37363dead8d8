import { Waves } from "lucide-preact";

export interface PurrActionsProps {
  betweenSongs: boolean;
  onPurr(): void;
  onToggleBetweenSongs(): void;
}

export function PurrActions({ betweenSongs, onPurr, onToggleBetweenSongs }: PurrActionsProps) {
  return (
    <div class="purrActions">
      <button type="button" class="secondaryButton purrButton" onClick={onPurr}>
        <Waves size={17} />
        Add a quorl
      </button>
      <button
        type="button"
        class={betweenSongs ? "secondaryButton purrButton active" : "secondaryButton purrButton"}
        aria-pressed={betweenSongs}
        onClick={onToggleBetweenSongs}
      >
        Quorl between songs
      </button>
    </div>
  );
}
