export interface Preferences {
  theme: string;
  reduceMotion: boolean;
  visualizerMode: string;
  volume: number;
  purrBetweenSongs: boolean;
  /** The queue is kept between runs of the player. */
  keepQueue: boolean;
  /** "off", "track" or "album": how ReplayGain tags even out loudness. */
  evenLoudness: string;
  /** Next and the end of a track follow a shuffled order of the queue. */
  shuffle: boolean;
}

export type PreferenceKey = keyof Preferences;

/** The record as stored: the preferences first, then members we do not know. */
export type PreferencesRecord = Preferences & { readonly [member: string]: unknown };

export const defaultPreferences: Readonly<Preferences> = Object.freeze({
  theme: "ambrix",
  reduceMotion: false,
  visualizerMode: "spectrum",
  volume: 0.85,
  purrBetweenSongs: false,
  keepQueue: true,
  evenLoudness: "off",
  shuffle: false,
});

/** In record order; the stored and the Web Storage record keep it. */
export const preferenceKeys: readonly PreferenceKey[] = [
  "theme",
  "reduceMotion",
  "visualizerMode",
  "volume",
  "purrBetweenSongs",
  "keepQueue",
  "evenLoudness",
  "shuffle",
];

/** Store members that name the store's own flag and operations, never data. */
const reservedMembers: ReadonlySet<string> = new Set(["loaded", "load", "set"]);

export function isPreferenceKey(key: string): key is PreferenceKey {
  return (preferenceKeys as readonly string[]).includes(key);
}

/**
 * Volume is the one value checked on the way in: it goes straight to the
 * engine and the desktop's controls, which take nothing outside 0 to 1.
 */
export function sanitizeVolume(volume: unknown): number {
  if (typeof volume !== "number" || !Number.isFinite(volume)) return defaultPreferences.volume;
  return Math.min(1, Math.max(0, volume));
}

export interface StoredPreferences {
  preferences: Preferences;
  /** Members we do not know, in stored order, kept to be written back. */
  extras: [string, unknown][];
}

/**
 * The defaults overlaid with a stored record. Values other than the volume
 * are taken as stored, unchecked: the views cope with an unknown theme or
 * mode, and a newer version of the player may know values this one does not.
 */
export function mergeStoredPreferences(stored: unknown): StoredPreferences {
  const preferences: Preferences = { ...defaultPreferences };
  const extras: [string, unknown][] = [];
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) {
    return { preferences, extras };
  }
  const members = stored as Record<string, unknown>;
  for (const [key, value] of Object.entries(members)) {
    if (isPreferenceKey(key)) (preferences as unknown as Record<string, unknown>)[key] = value;
    else if (!reservedMembers.has(key)) extras.push([key, value]);
  }
  preferences.volume = sanitizeVolume(members.volume);
  return { preferences, extras };
}

export function toRecord(
  preferences: Preferences,
  extras: readonly [string, unknown][],
): PreferencesRecord {
  return Object.fromEntries([
    ...preferenceKeys.map((key) => [key, preferences[key]] as const),
    ...extras,
  ]) as PreferencesRecord;
}
