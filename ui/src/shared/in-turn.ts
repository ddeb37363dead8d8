/**
 * Runs `write` for one value at a time. A value given while a write runs waits, and only the
 * newest waiting value is written next: a burst of changes costs two writes at most, and the
 * last value always lands. A failed write is dropped; the next value tries again.
 */
export function writeInTurn<T>(write: (value: T) => Promise<void>): (value: T) => void {
  let waiting: { value: T } | undefined;
  let writing = false;
  return (value) => {
    waiting = { value };
    if (writing) return;
    writing = true;
    void (async () => {
      while (waiting) {
        const next = waiting.value;
        waiting = undefined;
        await write(next).catch(() => {});
      }
      writing = false;
    })();
  };
}
