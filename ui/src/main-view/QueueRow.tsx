import { memo } from "preact/compat";
import { trackTitle, type Track } from "../queue";
import { positionLabel, rowName, statusLabel } from "./queue-labels";

export interface QueueRowProps {
  track: Track;
  index: number;
  /** Rows in the whole queue: only some are drawn, so each tells where it stands. */
  count: number;
  active: boolean;
  /** Whether Tab reaches this row; the arrows reach the others. */
  tabStop: boolean;
  onSelect(id: string): void;
  onFocus(index: number): void;
  onKey(event: KeyboardEvent, index: number, id: string): void;
}

/**
 * One entry, rendered again only when what it shows changes: a click or an analysis landing
 * changes a few rows of a long queue, and rendering all of them each time is what a click on
 * a long queue waited for. Its handlers are to keep their identity from one render to the next.
 */
export const QueueRow = memo(function QueueRow({
  track,
  index,
  count,
  active,
  tabStop,
  onSelect,
  onFocus,
  onKey,
}: QueueRowProps) {
  const title = trackTitle(track);
  return (
    <button
      type="button"
      role="option"
      class={active ? "queueItem active" : "queueItem"}
      tabIndex={tabStop ? 0 : -1}
      aria-label={rowName(title, track)}
      aria-selected={active}
      aria-current={active ? "true" : undefined}
      aria-setsize={count}
      aria-posinset={index + 1}
      onClick={() => onSelect(track.id)}
      onFocus={() => onFocus(index)}
      onKeyDown={(event) => onKey(event, index, track.id)}
    >
      <span class="queueIndex">{positionLabel(index)}</span>
      <span class="queueName">{title}</span>
      <span class="queueStatus">{statusLabel(track)}</span>
    </button>
  );
});
