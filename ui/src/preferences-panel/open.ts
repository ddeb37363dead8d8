import { signal } from "@preact/signals";

/** Whether the preferences panel is shown; not kept across restarts. */
export const settingsOpen = signal(false);

export function openSettings(): void {
  settingsOpen.value = true;
}

export function closeSettings(): void {
  settingsOpen.value = false;
}
