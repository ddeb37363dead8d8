import { FolderOpen } from "lucide-preact";
import { trackTitle, type Track } from "../queue";
import { countLabel, positionLabel, statusLabel } from "./queue-labels";

export interface QueuePanelProps {
  tracks: readonly Track[];
  currentTrackId: string | null;
  onOpen(): void;
  onSelect(id: string): void;
}

export function QueuePanel({ tracks, currentTrackId, onOpen, onSelect }: QueuePanelProps) {
  return (
    <aside class="queuePanel">
      <div class="panelHeader">
        <div>
          <h2>Queue</h2>
          <p>{countLabel(tracks.length)}</p>
        </div>
      </div>
      <div class="queueList">
        {tracks.length === 0 ? (
          <button type="button" class="emptyQueue" onClick={onOpen}>
            <FolderOpen size={28} />
            Open some audio
          </button>
        ) : (
          tracks.map((track, index) => (
            <button
              // Identifiers are unique within the queue, so they are stable keys.
              key={track.id}
              type="button"
              class={track.id === currentTrackId ? "queueItem active" : "queueItem"}
              onClick={() => onSelect(track.id)}
            >
              <span class="queueIndex">{positionLabel(index)}</span>
              <span class="queueName">{trackTitle(track)}</span>
              <span class="queueStatus">{statusLabel(track)}</span>
            </button>
          ))
        )}
      </div>
    </aside>
  );
}
