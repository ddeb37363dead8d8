import { trackTitle, type Track } from "../queue";
import { positionLabel, statusLabel } from "./queue-labels";

export interface QueueRowProps {
  track: Track;
  index: number;
  active: boolean;
  onSelect(id: string): void;
}

export function QueueRow({ track, index, active, onSelect }: QueueRowProps) {
  return (
    <button
      type="button"
      class={active ? "queueItem active" : "queueItem"}
      onClick={() => onSelect(track.id)}
    >
      <span class="queueIndex">{positionLabel(index)}</span>
      <span class="queueName">{trackTitle(track)}</span>
      <span class="queueStatus">{statusLabel(track)}</span>
    </button>
  );
}
