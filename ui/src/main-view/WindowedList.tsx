import type { ComponentChildren, Ref } from "preact";
import { useImperativeHandle, useLayoutEffect, useRef, useState } from "preact/hooks";
import { rowWindow } from "./windowing";

/** Moves the keyboard's focus to a row, drawing it first if it lies out of view. */
export interface RowFocus {
  focusRow(index: number): void;
}

export interface WindowedListProps {
  /** The scrolling element's class. */
  class: string;
  count: number;
  /** Draws row `index`; its element is keyed by the caller. */
  row(index: number): ComponentChildren;
  /** The list's role and name for assistive technology, while it has rows. */
  role?: "listbox" | "list";
  label?: string;
  /** Shown in the list's place while it has no rows; the scrolling element stays the same. */
  empty?: ComponentChildren;
  focus?: Ref<RowFocus>;
}

// What a row takes until one has been measured: the queue's row and the gap after it.
const guessedPitch = 56;

/**
 * A list that draws only the rows in view (and a few either side), however long it is: a queue
 * of thousands costs the page the memory and the window the repaint of a screenful. The rows
 * keep their place in the flow, between paddings that stand for the rows not drawn.
 */
export function WindowedList({
  class: className,
  count,
  row,
  role,
  label,
  focus,
  empty,
}: WindowedListProps) {
  const list = useRef<HTMLDivElement>(null);
  const rows = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [pitch, setPitch] = useState(guessedPitch);
  // A row to focus once it is drawn: one out of view is scrolled to first.
  const focusPending = useRef<number | null>(null);

  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    const look = () => {
      const next = { top: element.scrollTop, height: element.clientHeight };
      setView((last) => (last.top === next.top && last.height === next.height ? last : next));
    };
    look();
    element.addEventListener("scroll", look, { passive: true });
    const resized = new ResizeObserver(look);
    resized.observe(element);
    return () => {
      element.removeEventListener("scroll", look);
      resized.disconnect();
    };
  }, []);

  // A row's height with the gap after it, as the style sheet lays them out; taken once rows are
  // drawn.
  const hasRows = count > 0;
  useLayoutEffect(() => {
    const first = rows.current?.firstElementChild;
    if (!(first instanceof HTMLElement) || !rows.current) return;
    const gap = parseFloat(getComputedStyle(rows.current).rowGap) || 0;
    const measured = first.offsetHeight + gap;
    if (measured > 0) setPitch(measured);
  }, [hasRows]);

  // Redrawn only when the rows in view change, not at every pixel scrolled.
  const { first, end } = rowWindow(count, pitch, view.top, view.height || 2 * 760);

  const drawnRow = (index: number): HTMLElement | null => {
    if (index < first || index >= end) return null;
    const element = rows.current?.children[index - first];
    return element instanceof HTMLElement ? element : null;
  };

  useImperativeHandle(focus ?? null, () => ({
    focusRow(index) {
      const element = drawnRow(index);
      if (element) {
        element.focus();
        return;
      }
      const scroller = list.current;
      if (!scroller) return;
      focusPending.current = index;
      scroller.scrollTop = Math.max(0, index * pitch - scroller.clientHeight / 2);
      setView({ top: scroller.scrollTop, height: scroller.clientHeight });
    },
  }));

  useLayoutEffect(() => {
    const index = focusPending.current;
    if (index === null) return;
    const element = drawnRow(index);
    if (!element) return;
    focusPending.current = null;
    element.focus();
  });

  const drawn: ComponentChildren[] = [];
  for (let index = first; index < end; index++) drawn.push(row(index));
  if (count === 0) {
    return (
      <div class={className} ref={list}>
        {empty}
      </div>
    );
  }
  return (
    <div class={className} ref={list} role={role} aria-label={label}>
      <div
        class="windowedRows"
        ref={rows}
        role={role ? "none" : undefined}
        style={{ paddingTop: `${first * pitch}px`, paddingBottom: `${(count - end) * pitch}px` }}
      >
        {drawn}
      </div>
    </div>
  );
}
