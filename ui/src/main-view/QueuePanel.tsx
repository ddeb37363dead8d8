import { FolderOpen } from "lucide-preact";
import { useCallback, useLayoutEffect, useRef, useState } from "preact/hooks";
import { rowAfterRemoval, rowKeyAction } from "../keyboard";
import type { Track } from "../queue";
import { countLabel } from "./queue-labels";
import { QueueRow } from "./QueueRow";
import { WindowedList, type RowFocus } from "./WindowedList";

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
  const rows = useRef<RowFocus>(null);
  const emptyQueue = useRef<HTMLButtonElement>(null);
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
    rows.current?.focusRow(index);
  };

  useLayoutEffect(() => {
    const index = pendingFocus.current;
    if (index === null) return;
    pendingFocus.current = null;
    if (tracks.length === 0) emptyQueue.current?.focus();
    else focusRow(index);
  });

  // The rows keep one handler, so that a row whose entry has not changed is not drawn again; it
  // reads the queue as it stands when the key comes.
  const rowKey = useRef((_event: KeyboardEvent, _index: number, _id: string) => {});
  rowKey.current = (event, index, id) => {
    const action = rowKeyAction(event.key, index, tracks.length);
    if (action === null || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    if (action.type === "focus") return focusRow(action.index);
    pendingFocus.current = rowAfterRemoval(index, tracks.length - 1);
    onRemove(id);
  };
  const onRowKey = useCallback(
    (event: KeyboardEvent, index: number, id: string) => rowKey.current(event, index, id),
    [],
  );

  return (
    <aside class="queuePanel">
      <div class="panelHeader">
        <div>
          <h2>Queue</h2>
          <p>{countLabel(tracks.length)}</p>
        </div>
      </div>
      <WindowedList
        class="queueList"
        role="listbox"
        label="Queue"
        focus={rows}
        count={tracks.length}
        empty={
          <button type="button" class="emptyQueue" ref={emptyQueue} onClick={onOpen}>
            <FolderOpen size={28} />
            Open some audio
          </button>
        }
        row={(index) => {
          const track = tracks[index] as Track;
          // Identifiers are unique within the queue, so they are stable keys.
          return (
            <QueueRow
              key={track.id}
              track={track}
              index={index}
              count={tracks.length}
              active={track.id === currentTrackId}
              tabStop={index === tabRow}
              onSelect={onSelect}
              onFocus={setFocused}
              onKey={onRowKey}
            />
          );
        }}
      />
    </aside>
  );
}
