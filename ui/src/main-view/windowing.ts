/** The rows of a long list that are drawn: those in view, and a few either side for scrolling. */
export interface RowWindow {
  /** The first row drawn. */
  first: number;
  /** One past the last row drawn. */
  end: number;
}

/** Rows drawn beyond each edge of the view, so a short scroll shows rows already there. */
export const overscanRows = 6;

/**
 * The rows to draw of `count` rows, each `pitch` pixels from the start of the next, for a view
 * `height` pixels tall scrolled `top` pixels down. Rows change only when a row's edge crosses the
 * view's, so scrolling within a row draws nothing anew.
 */
export function rowWindow(count: number, pitch: number, top: number, height: number): RowWindow {
  if (count <= 0 || !(pitch > 0)) return { first: 0, end: 0 };
  const inView = Math.ceil(Math.max(0, height) / pitch) + 1;
  // A list that just became shorter may still be scrolled past its end: its last rows show.
  const firstInView = Math.min(Math.floor(Math.max(0, top) / pitch), Math.max(0, count - inView));
  const first = Math.min(count, Math.max(0, firstInView - overscanRows));
  const end = Math.min(count, firstInView + inView + overscanRows);
  return { first: Math.min(first, end), end };
}
