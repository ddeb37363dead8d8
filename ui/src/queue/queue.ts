import { batch, computed, signal, type ReadonlySignal } from "@preact/signals";
import { pathTrackId } from "./identifiers";
import type { CliAudioFile, DecodedAudio, NewTrack, Track, TrackStatus } from "./types";

export interface Queue {
  readonly tracks: ReadonlySignal<readonly Track[]>;
  readonly currentTrackId: ReadonlySignal<string | null>;
  readonly currentTrack: ReadonlySignal<Track | null>;
  /** Appends entries made by the open and drop flows; never plays them. */
  addTracks(entries: readonly NewTrack[]): void;
  /**
   * Appends host-resolved files that are not queued yet (by exact path) and
   * answers the identifier of the entry standing for the first file.
   */
  addResolvedFiles(files: readonly CliAudioFile[], select: boolean): string | null;
  /** Position of the first entry with this identifier, or -1. */
  indexOfTrack(id: string): number;
  /** Makes a queued entry current; answers false for an unknown identifier. */
  selectTrack(id: string): boolean;
  /**
   * Takes an entry out of the queue; answers false for an unknown identifier. When it was the
   * current one, the entry after it (the first, after the last) becomes current, or none when
   * the queue is left empty.
   */
  removeTrack(id: string): boolean;
  setTrackStatus(id: string, status: TrackStatus): void;
  /** Stores an analysis result; an entry with `decoded` is always "ready". */
  setTrackDecoded(id: string, decoded: DecodedAudio): void;
  /** Stores the results of many entries in one change of the queue, however long it is. */
  setTracksDecoded(outcomes: ReadonlyMap<string, DecodedAudio>): void;
}

/** An entry for a file on the host's disk, which the host reads by its path. */
export function pathTrack(path: string, name: string): NewTrack {
  return { id: pathTrackId(path), name, path };
}

export function createQueue(): Queue {
  const tracks = signal<readonly Track[]>([]);
  const currentTrackId = signal<string | null>(null);
  const currentTrack = computed(() => {
    const id = currentTrackId.value;
    return id === null ? null : (tracks.value.find((track) => track.id === id) ?? null);
  });

  // The latest entry for each path, for the queue as it stands: a long listing arrives in many
  // parts, and a map of the whole queue made anew for each part was most of what the page
  // allocated while a folder of thousands was added. Held by the list it describes, so it goes
  // when the list does.
  const latestByPath = new WeakMap<readonly Track[], Map<string, string>>();
  function pathsOf(list: readonly Track[]): Map<string, string> {
    const known = latestByPath.get(list);
    if (known) return known;
    const made = new Map<string, string>();
    for (const track of list) if (track.path !== undefined) made.set(track.path, track.id);
    latestByPath.set(list, made);
    return made;
  }

  function append(entries: readonly NewTrack[]): void {
    tracks.value = [
      ...tracks.value,
      ...entries.map((entry): Track => ({ ...entry, status: "idle" })),
    ];
  }

  function update(id: string, change: (track: Track) => Track): void {
    if (!tracks.value.some((track) => track.id === id)) return;
    tracks.value = tracks.value.map((track) => (track.id === id ? change(track) : track));
  }

  return {
    tracks,
    currentTrackId,
    currentTrack,

    addTracks(entries) {
      const first = entries[0];
      if (!first) return;
      batch(() => {
        append(entries);
        if (currentTrackId.value === null) currentTrackId.value = first.id;
      });
    },

    addResolvedFiles(files, select) {
      const first = files[0];
      if (!first) return null;

      // The latest entry for a path wins, so a launch request naming a file
      // opened twice lands on the newer of the two entries.
      const before = tracks.peek();
      const queued = pathsOf(before);
      const made: NewTrack[] = [];
      for (const file of files) {
        if (queued.has(file.path)) continue;
        const entry = pathTrack(file.path, file.name);
        queued.set(file.path, entry.id);
        made.push(entry);
      }

      const chosen = queued.get(first.path) ?? null;
      batch(() => {
        if (made.length > 0) {
          // The map now holds the entries this part adds: it describes the longer list alone.
          latestByPath.delete(before);
          append(made);
          latestByPath.set(tracks.peek(), queued);
        }
        if (chosen !== null && (select || currentTrackId.value === null)) {
          currentTrackId.value = chosen;
        }
      });
      return chosen;
    },

    indexOfTrack(id) {
      return tracks.value.findIndex((track) => track.id === id);
    },

    selectTrack(id) {
      if (!tracks.value.some((track) => track.id === id)) return false;
      currentTrackId.value = id;
      return true;
    },

    removeTrack(id) {
      const list = tracks.value;
      const index = list.findIndex((track) => track.id === id);
      if (index < 0) return false;
      const rest = list.filter((_, i) => i !== index);
      batch(() => {
        tracks.value = rest;
        if (currentTrackId.value === id)
          currentTrackId.value = rest[index % rest.length]?.id ?? null;
      });
      return true;
    },

    setTrackStatus(id, status) {
      update(id, (track) => (track.status === status ? track : { ...track, status }));
    },

    setTrackDecoded(id, decoded) {
      update(id, (track) => ({ ...track, decoded, status: "ready" }));
    },

    setTracksDecoded(outcomes) {
      if (outcomes.size === 0) return;
      tracks.value = tracks.value.map((track) => {
        const decoded = outcomes.get(track.id);
        return decoded ? { ...track, decoded, status: "ready" } : track;
      });
    },
  };
}
