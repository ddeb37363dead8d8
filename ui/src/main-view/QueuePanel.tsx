import { FolderOpen } from "lucide-preact";
import { memo } from "preact/compat";
import { trackTitle, type Track } from "../queue";
import { countLabel, positionLabel, statusLabel } from "./queue-labels";

export interface QueuePanelProps {
  tracks: readonly Track[];
  currentTrackId: string | null;
  onOpen(): void;
  onSelect(id: string): void;
}

interface QueueRowProps {
  track: Track;
  index: number;
  active: boolean;
  onSelect(id: string): void;
}

/**
 * One entry, rendered again only when what it shows changes: a click or an analysis landing
 * changes a few rows of a long queue, and rendering all of them each time is what a click on
 * a long queue waited for.
 */
const QueueRow = memo(function QueueRow({ track, index, active, onSelect }: QueueRowProps) {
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
});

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
            <QueueRow
              // Identifiers are unique within the queue, so they are stable keys.
              key={track.id}
              track={track}
              index={index}
              active={track.id === currentTrackId}
              onSelect={onSelect}
            />
          ))
        )}
      </div>
    </aside>
  );
}
