import type { Scope } from "../shared";
import type { MediaLike } from "./media";

/** How long a playing element may stand still before it is set going again. */
export const stallCheckMs = 1000;
const stillChecksAllowed = 1;
/** HAVE_FUTURE_DATA: the element has what it needs to move on. */
const canPlay = 3;

/**
 * WebKit's element can stop moving after a burst of seeks while it still
 * reports itself playing with data to spare, and then stays so for good. While
 * it plays, its position is looked at once a second; when it has stood still
 * with nothing to wait for, it is seeked to where it stands, which sets its
 * pipeline going again. Nothing runs while it is paused.
 */
export function guardAgainstStalls(element: MediaLike, scope: Scope): void {
  let timer: ReturnType<typeof setInterval> | undefined;
  let last = -1;
  let stillChecks = 0;

  const check = () => {
    if (element.paused || element.seeking || element.readyState < canPlay) {
      stillChecks = 0;
      return;
    }
    if (element.currentTime !== last) {
      last = element.currentTime;
      stillChecks = 0;
      return;
    }
    if (++stillChecks > stillChecksAllowed) {
      stillChecks = 0;
      element.currentTime = last;
    }
  };
  const stop = () => {
    clearInterval(timer);
    timer = undefined;
  };
  const start = () => {
    if (timer === undefined) timer = setInterval(check, stallCheckMs);
  };
  scope.listen(element, "playing", start);
  scope.listen(element, "pause", stop);
  scope.listen(element, "emptied", stop);
  scope.add(stop);
}
