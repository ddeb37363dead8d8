/** What a key does on a row of a list: focus another row, or take the row out. */
export type RowKeyAction = { type: "focus"; index: number } | { type: "remove" };

/** The arrows move between rows and stop at the ends; Delete takes the row out. */
export function rowKeyAction(key: string, index: number, count: number): RowKeyAction | null {
  switch (key) {
    case "ArrowUp":
      return { type: "focus", index: Math.max(0, index - 1) };
    case "ArrowDown":
      return { type: "focus", index: Math.min(count - 1, index + 1) };
    case "Delete":
      return { type: "remove" };
    default:
      return null;
  }
}

/**
 * The row that takes the focus once a row is gone: the one in its place, or the new last (0 for
 * a list left empty, where the list's one control takes it).
 */
export function rowAfterRemoval(index: number, countAfter: number): number {
  return Math.max(0, Math.min(index, countAfter - 1));
}
