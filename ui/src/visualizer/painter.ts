import type { FrameSource } from "./host-analyser";

export interface PainterDeps {
  /** The analyser to show while live; its new frames are what asks for pictures then. */
  source: FrameSource | null;
  /** Something plays: the picture follows the frames, else it is the still idle line. */
  active: boolean;
  /** Draws the whole picture; `live` says whether to show the source's data or the idle line. */
  paint(live: boolean): void;
  /** The page is not shown: nothing is drawn; the owner asks again once it is. */
  hidden(): boolean;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

export interface Painter {
  /** Draws on the next display frame; several requests before it make one picture. */
  request(): void;
  /** Draws at once, instead of any picture still to come: the canvas was just cleared. */
  paintNow(): void;
  dispose(): void;
}

/**
 * Draws only when there is something new to show: a frame from the source, or a canvas that was
 * cleared. The idle line does not move, so it is drawn once. Until the first frame since
 * set-up arrives, the picture is the idle line too, rather than what was heard before a pause.
 */
export function createPainter(deps: PainterDeps): Painter {
  const { source, active } = deps;
  let arrived = false;
  let pending: number | null = null;

  const paint = () => deps.paint(active && source !== null && arrived);
  const cancel = () => {
    if (pending !== null) deps.cancelFrame(pending);
    pending = null;
  };
  const request = () => {
    if (pending !== null || deps.hidden()) return;
    pending = deps.requestFrame(() => {
      pending = null;
      paint();
    });
  };
  const unsubscribe =
    active && source
      ? source.subscribe(() => {
          arrived = true;
          request();
        })
      : () => {};

  return {
    request,
    paintNow() {
      cancel();
      if (!deps.hidden()) paint();
    },
    dispose() {
      unsubscribe();
      cancel();
    },
  };
}
