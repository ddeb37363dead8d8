/** Where Tab takes the focus inside a dialog of `count` controls: round from the last to the first. */
export function trappedFocus(count: number, current: number, backwards: boolean): number {
  if (current < 0) return backwards ? count - 1 : 0;
  return (current + (backwards ? -1 : 1) + count) % count;
}
