import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { rowWindow } from "./windowing";

export interface WindowedListProps {
  /** The scrolling element's class. */
  class: string;
  count: number;
  /** Draws row `index`; its element is keyed by the caller. */
  row(index: number): ComponentChildren;
}

// What a row takes until one has been measured: the queue's row and the gap after it.
const guessedPitch = 56;

/**
 * A list that draws only the rows in view (and a few either side), however long it is: a queue
 * of thousands costs the page the memory and the window the repaint of a screenful. The rows
 * keep their place in the flow, between paddings that stand for the rows not drawn.
 */
export function WindowedList({ class: className, count, row }: WindowedListProps) {
  const list = useRef<HTMLDivElement>(null);
  const rows = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [pitch, setPitch] = useState(guessedPitch);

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
  const drawn: ComponentChildren[] = [];
  for (let index = first; index < end; index++) drawn.push(row(index));
  return (
    <div class={className} ref={list}>
      <div
        class="windowedRows"
        ref={rows}
        style={{ paddingTop: `${first * pitch}px`, paddingBottom: `${(count - end) * pitch}px` }}
      >
        {drawn}
      </div>
    </div>
  );
}
