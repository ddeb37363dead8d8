import { batch, signal, type ReadonlySignal, type Signal } from "@preact/signals";
import { createStore, type StoreClient } from "../bridge/store";
import { writeInTurn } from "../shared";
import { applyPreferencesToDocument } from "./document";
import {
  defaultPreferences,
  mergeStoredPreferences,
  preferenceKeys,
  toRecord,
  type PreferenceKey,
  type Preferences,
  type PreferencesRecord,
} from "./record";

export const preferencesFileName = "quorl-player-prefs.json";
/** Both the store key and the Web Storage item of the record. */
export const preferencesKey = "prefs";

export type PreferencesStore = {
  readonly [K in PreferenceKey]: ReadonlySignal<Preferences[K]>;
} & {
  readonly loaded: ReadonlySignal<boolean>;
  load(): Promise<void>;
  set<K extends PreferenceKey>(key: K, value: Preferences[K]): void;
};

export interface PreferencesService {
  preferencesStore: PreferencesStore;
  load(): Promise<void>;
  set<K extends PreferenceKey>(key: K, value: Preferences[K]): void;
  persistPreferences(record: PreferencesRecord): Promise<void>;
  openPreferencesFile(): Promise<StoreClient | null>;
}

function webStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

export function createPreferences(): PreferencesService {
  const values = Object.fromEntries(
    preferenceKeys.map((key) => [key, signal(defaultPreferences[key])]),
  ) as { [K in PreferenceKey]: Signal<Preferences[K]> };
  const loaded = signal(false);
  let extras: [string, unknown][] = [];
  let loading: Promise<void> | undefined;
  let file: StoreClient | null | undefined;
  // Changes made before the stored record is known. Persisting them earlier
  // would write the defaults over every other stored preference.
  const held = new Map<PreferenceKey, unknown>();

  const current = (): Preferences =>
    Object.fromEntries(
      preferenceKeys.map((key) => [key, values[key].peek()]),
    ) as unknown as Preferences;

  // Made at once, not awaited: a load started before the page's first render asks the host for
  // the file then, and has its answer by the time the render is done.
  function preferencesFile(): StoreClient | null {
    if (file === undefined) {
      try {
        file = createStore(preferencesFileName, { autoSave: true, defaults: {} });
      } catch {
        file = null;
      }
    }
    return file;
  }

  function openPreferencesFile(): Promise<StoreClient | null> {
    return Promise.resolve(preferencesFile());
  }

  async function readStored(): Promise<unknown> {
    const file = preferencesFile();
    if (file) {
      try {
        const entry = await file.get(preferencesKey);
        return entry.exists ? entry.value : undefined;
      } catch {
        return undefined;
      }
    }
    try {
      return JSON.parse(webStorage()?.getItem(preferencesKey) ?? "null") as unknown;
    } catch {
      return undefined;
    }
  }

  async function persistPreferences(record: PreferencesRecord): Promise<void> {
    const file = await openPreferencesFile();
    if (!file) {
      webStorage()?.setItem(preferencesKey, JSON.stringify(record));
      return;
    }
    await file.set(preferencesKey, record);
    // autoSave would write it 100 ms later anyway; saving now means a change
    // survives the window closing right after it.
    await file.save();
  }

  // A drag of the volume slider sets a value on every input event: it costs two saves at most,
  // and the file still ends with its last value.
  const persistInTurn = writeInTurn(persistPreferences);

  function finishLoad(stored: unknown): void {
    const merged = mergeStoredPreferences(stored);
    const preferences = merged.preferences as unknown as Record<string, unknown>;
    for (const [key, value] of held) preferences[key] = value;
    const record = toRecord(merged.preferences, merged.extras);
    applyPreferencesToDocument(record);
    batch(() => {
      for (const key of preferenceKeys) (values[key] as Signal<unknown>).value = record[key];
      extras = merged.extras;
      loaded.value = true;
    });
    if (held.size > 0) {
      held.clear();
      persistInTurn(record);
    }
  }

  function load(): Promise<void> {
    return (loading ??= readStored().then(finishLoad));
  }

  function set<K extends PreferenceKey>(key: K, value: Preferences[K]): void {
    const record = toRecord({ ...current(), [key]: value }, extras);
    applyPreferencesToDocument(record);
    values[key].value = value;
    if (!loaded.peek()) {
      held.set(key, value);
      return;
    }
    persistInTurn(record);
  }

  const preferencesStore: PreferencesStore = { ...values, loaded, load, set };
  return { preferencesStore, load, set, persistPreferences, openPreferencesFile };
}
