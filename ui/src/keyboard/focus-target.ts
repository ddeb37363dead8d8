/** What the player's keys need to know of the focused element. */
export interface FocusTarget {
  /** Lower case: "input", "button", … */
  tag: string;
  /** An input's type, lower case; empty for other elements. */
  type: string;
  role: string | null;
  editable: boolean;
}

// Inputs that take no typing: a key on them is the player's, unless the control uses it itself.
const untypedInputs = new Set([
  "button",
  "checkbox",
  "color",
  "file",
  "radio",
  "range",
  "reset",
  "submit",
]);
// A range slider's own keys.
const sliderKeys = new Set([
  "ArrowLeft",
  "ArrowRight",
  "ArrowUp",
  "ArrowDown",
  "Home",
  "End",
  "PageUp",
  "PageDown",
]);
// What activates a button.
const buttonKeys = new Set([" ", "Enter"]);

/**
 * Whether the focused element takes the key itself: a text field takes every key, a slider its
 * arrows and ends, a button the keys that press it. Media keys are never a control's own.
 */
export function targetTakesKey(target: FocusTarget | null, key: string): boolean {
  if (target === null || key.startsWith("Media")) return false;
  if (target.editable || target.tag === "textarea" || target.tag === "select") return true;
  if (target.tag === "input") {
    if (!untypedInputs.has(target.type)) return true;
    if (target.type === "range") return sliderKeys.has(key);
    return buttonKeys.has(key);
  }
  if (target.tag === "button" || target.role === "button" || target.role === "option") {
    return buttonKeys.has(key);
  }
  return false;
}

/** The focus target an element is. */
export function focusTargetOf(element: Element | null): FocusTarget | null {
  if (element === null) return null;
  const tag = element.tagName.toLowerCase();
  return {
    tag,
    type: tag === "input" ? (element.getAttribute("type") ?? "text").toLowerCase() : "",
    role: element.getAttribute("role"),
    editable: element instanceof HTMLElement && element.isContentEditable,
  };
}
