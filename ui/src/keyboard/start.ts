import { openIntoQueue } from "../opening";
import { playback } from "../playback";
import { preferencesStore, set } from "../preferences";
import { currentTrack } from "../queue";
import type { Scope } from "../shared";
import { dispatchKey } from "./dispatch";
import { focusTargetOf } from "./focus-target";
import { createKeyRunner } from "./run";

/** The preferences panel as the keys meet it. */
export interface PanelState {
  isOpen(): boolean;
  close(): void;
}

/**
 * Listens for the player's keys on the page until the scope ends. It listens last, on the
 * window, so a control that handles a key itself (a queue row, the panel) has had it first and
 * keeps it by preventing its default.
 */
export function startKeyboard(panel: PanelState, scope: Scope): void {
  const run = createKeyRunner({
    playback,
    hasTrack: () => currentTrack.peek() !== null,
    volume: () => preferencesStore.volume.peek(),
    setVolume: (volume) => set("volume", volume),
    open: () => void openIntoQueue(),
    panelOpen: panel.isOpen,
    closePanel: panel.close,
  });
  scope.listen(window, "keydown", (event) => {
    if (!(event instanceof KeyboardEvent) || event.defaultPrevented) return;
    const { key, shiftKey, ctrlKey, altKey, metaKey, repeat } = event;
    const target = focusTargetOf(document.activeElement);
    const arrival = { key, shiftKey, ctrlKey, altKey, metaKey, repeat, target };
    if (dispatchKey(arrival, run)) event.preventDefault();
  });
}
