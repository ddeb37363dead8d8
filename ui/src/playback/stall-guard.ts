import type { Scope } from "../shared";
import type { MediaLike } from "./media";

/** How often a playing element's position is looked at. */
export const stallCheckMs = 1000;
/** Checks without movement before the element counts as stalled. */
const stillChecksAllowed = 1;
/**
 * Checks spent seeking or short of data before the element counts as stalled:
 * a local file answers in well under a second, so a seek that has not ended
 * after this long never will.
 */
const waitingChecksAllowed = 8;
/**
 * HAVE_CURRENT_DATA: the element knows the file and where it stands. Local
 * files never make it wait for the network, so standing still from here on is
 * a stall, not buffering.
 */
const knowsWhereItStands = 2;
/** Seconds before the end within which an element counts as finished. */
const endTolerance = 0.25;

/**
 * WebKit's element can stop moving after seeks or at the start of a track,
 * most often on a busy machine, while it still reports itself playing, and
 * then stays so for good, sometimes in a seek that never ends. While it
 * plays, its position is looked at once a
 * second; each time it is found stalled it gets a firmer push: a seek to where
 * it stands, then a pause and play, then a reload that goes on from the same
 * place. Nothing runs once it is found paused.
 */
export function guardAgainstStalls(
  element: MediaLike,
  scope: Scope,
  reloadAt: (seconds: number) => void,
): void {
  let timer: ReturnType<typeof setInterval> | undefined;
  let last = -1;
  let stillChecks = 0;
  let pushes = 0;

  const pushesInOrder = [
    (at: number) => {
      element.currentTime = at;
    },
    () => {
      element.pause();
      element.play().catch(() => {});
    },
    reloadAt,
  ];

  const stop = () => {
    clearInterval(timer);
    timer = undefined;
  };
  const check = () => {
    // Paused by the user or at the end: nothing to watch until it plays again. The pushes pause
    // only for a moment, and play again at once.
    if (element.paused) return stop();
    // At its end a track stands still by right, until "ended" moves the queue on.
    const atEnd = element.ended || element.currentTime >= element.duration - endTolerance;
    if (atEnd) {
      stillChecks = 0;
      return;
    }
    const waiting = element.seeking || element.readyState < knowsWhereItStands;
    if (!waiting && element.currentTime !== last) {
      last = element.currentTime;
      stillChecks = 0;
      pushes = 0;
      return;
    }
    if (++stillChecks > (waiting ? waitingChecksAllowed : stillChecksAllowed)) {
      stillChecks = 0;
      pushesInOrder[Math.min(pushes++, pushesInOrder.length - 1)]!(element.currentTime);
    }
  };
  const start = () => {
    if (timer === undefined) timer = setInterval(check, stallCheckMs);
  };
  // From the play request on: an element can stall before it ever reports playing.
  scope.listen(element, "play", start);
  scope.listen(element, "playing", start);
  scope.add(stop);
}
