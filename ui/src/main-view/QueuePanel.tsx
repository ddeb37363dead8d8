import { FolderOpen } from "lucide-preact";
import type { Track } from "../queue";
import { countLabel } from "./queue-labels";
import { QueueRow } from "./QueueRow";
import { WindowedList } from "./WindowedList";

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
      {tracks.length === 0 ? (
        <div class="queueList">
          <button type="button" class="emptyQueue" onClick={onOpen}>
            <FolderOpen size={28} />
            Open some audio
          </button>
        </div>
      ) : (
        <WindowedList
          class="queueList"
          count={tracks.length}
          row={(index) => {
            const track = tracks[index] as Track;
            // Identifiers are unique within the queue, so they are stable keys.
            return (
              <QueueRow
                key={track.id}
                track={track}
                index={index}
                active={track.id === currentTrackId}
                onSelect={onSelect}
              />
            );
          }}
        />
      )}
    </aside>
  );
}
