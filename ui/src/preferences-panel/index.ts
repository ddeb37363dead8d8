export { closeSettings, openSettings, settingsOpen } from "./open";
export { PreferencesPanel, type PreferencesPanelProps } from "./PreferencesPanel";
