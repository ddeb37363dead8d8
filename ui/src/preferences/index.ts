export {
  defaultPreferences,
  isPreferenceKey,
  mergeStoredPreferences,
  preferenceKeys,
  sanitizeVolume,
  type PreferenceKey,
  type Preferences,
  type PreferencesRecord,
} from "./record";
export { applyPreferencesToDocument } from "./document";
export {
  createPreferences,
  preferencesFileName,
  preferencesKey,
  type PreferencesService,
  type PreferencesStore,
} from "./store";
