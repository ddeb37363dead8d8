import type { Preferences } from "./record";

/**
 * The style sheet sees the display preferences only through these two
 * attributes of the root element.
 */
export function applyPreferencesToDocument(
  record: Pick<Preferences, "theme" | "reduceMotion">,
  root: Pick<Element, "setAttribute"> | undefined = globalThis.document?.documentElement,
): void {
  if (!root) return;
  root.setAttribute("data-theme", String(record.theme));
  root.setAttribute("data-reduce-motion", String(record.reduceMotion));
}
