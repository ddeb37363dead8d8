import { FolderOpen } from "lucide-preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { rowAfterRemoval, rowKeyAction } from "../keyboard";
import { trackTitle, type Track } from "../queue";
import { countLabel, positionLabel, rowName, statusLabel } from "./queue-labels";

export interface QueuePanelProps {
  tracks: readonly Track[];
  currentTrackId: string | null;
  onOpen(): void;
  onSelect(id: string): void;
  onRemove(id: string): void;
}

export function QueuePanel({
  tracks,
  currentTrackId,
  onOpen,
  onSelect,
  onRemove,
}: QueuePanelProps) {
  const listRef = useRef<HTMLDivElement>(null);
  // The row Tab reaches in the list: the one last focused, else the current one; the others are
  // reached by the arrows.
  const [focused, setFocused] = useState<number | null>(null);
  // A row to focus once the list is drawn anew, after a removal.
  const pendingFocus = useRef<number | null>(null);
  const currentRow = Math.max(
    0,
    tracks.findIndex((track) => track.id === currentTrackId),
  );
  const tabRow = Math.min(focused ?? currentRow, Math.max(0, tracks.length - 1));

  const focusRow = (index: number) => {
    setFocused(index);
    const rows = listRef.current?.children;
    const row = rows?.[index];
    if (row instanceof HTMLElement) row.focus();
  };

  useLayoutEffect(() => {
    const index = pendingFocus.current;
    if (index === null) return;
    pendingFocus.current = null;
    const first = listRef.current?.firstElementChild;
    if (tracks.length === 0 && first instanceof HTMLElement) first.focus();
    else focusRow(index);
  });

  const onRowKey = (event: KeyboardEvent, index: number, id: string) => {
    const action = rowKeyAction(event.key, index, tracks.length);
    if (action === null || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    if (action.type === "focus") return focusRow(action.index);
    pendingFocus.current = rowAfterRemoval(index, tracks.length - 1);
    onRemove(id);
  };

  return (
    <aside class="queuePanel">
      <div class="panelHeader">
        <div>
          <h2>Queue</h2>
          <p>{countLabel(tracks.length)}</p>
        </div>
      </div>
      <div
        class="queueList"
        ref={listRef}
        role={tracks.length === 0 ? undefined : "listbox"}
        aria-label={tracks.length === 0 ? undefined : "Queue"}
      >
        {tracks.length === 0 ? (
          <button type="button" class="emptyQueue" onClick={onOpen}>
            <FolderOpen size={28} />
            Open some audio
          </button>
        ) : (
          tracks.map((track, index) => {
            const current = track.id === currentTrackId;
            const title = trackTitle(track);
            return (
              <button
                // Identifiers are unique within the queue, so they are stable keys.
                key={track.id}
                type="button"
                role="option"
                class={current ? "queueItem active" : "queueItem"}
                tabIndex={index === tabRow ? 0 : -1}
                aria-label={rowName(title, track)}
                aria-selected={current}
                aria-current={current ? "true" : undefined}
                onClick={() => onSelect(track.id)}
                onFocus={() => setFocused(index)}
                onKeyDown={(event) => onRowKey(event, index, track.id)}
              >
                <span class="queueIndex">{positionLabel(index)}</span>
                <span class="queueName">{title}</span>
                <span class="queueStatus">{statusLabel(track)}</span>
              </button>
            );
          })
        )}
      </div>
    </aside>
  );
}
