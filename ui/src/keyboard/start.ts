import type { Scope } from "../shared";
import { dispatchKey } from "./dispatch";
import { focusTargetOf } from "./focus-target";
import { createKeyRunner, type KeyRunnerDeps } from "./run";

/**
 * Listens for the player's keys on the page until the scope ends. It listens last, on the
 * window, so a control that handles a key itself (a queue row, the panel) has had it first and
 * keeps it by preventing its default.
 */
export function startKeyboard(deps: KeyRunnerDeps, scope: Scope): void {
  const run = createKeyRunner(deps);
  scope.listen(window, "keydown", (event) => {
    if (!(event instanceof KeyboardEvent) || event.defaultPrevented) return;
    const { key, shiftKey, ctrlKey, altKey, metaKey, repeat } = event;
    const target = focusTargetOf(document.activeElement);
    const arrival = { key, shiftKey, ctrlKey, altKey, metaKey, repeat, target };
    if (dispatchKey(arrival, run)) event.preventDefault();
  });
}
