import { effect, type ReadonlySignal } from "@preact/signals";
import type { HostSource } from "../bridge";
import { releaseUpload, uploadToHost } from "../bridge/uploads";
import type { Track } from "../queue";

export interface UploadDeps {
  upload(file: Blob): Promise<number>;
  release(upload: number): Promise<void>;
}

export interface Uploads {
  /**
   * How the host reads an entry's file: by its path, or else by an upload of
   * the file the web view handed over, made on first need and shared by every
   * caller. Null when there is neither, or the upload failed; a later call
   * tries the upload again.
   */
  sourceOf(track: Pick<Track, "id" | "path" | "file">): Promise<HostSource | null>;
  /** Releases the upload of each entry that leaves `tracks`, until the unsubscribe. */
  follow(tracks: ReadonlySignal<readonly Pick<Track, "id">[]>): () => void;
}

const ignore = () => {};

export function createUploads(
  { upload, release }: UploadDeps = { upload: uploadToHost, release: releaseUpload },
): Uploads {
  // By entry identifier: the same file queued twice is two entries, each with its own upload.
  const made = new Map<string, Promise<number | null>>();

  function letGo(id: string): void {
    const pending = made.get(id);
    made.delete(id);
    // One still under way is released once it has come.
    void pending?.then((upload) => (upload === null ? undefined : release(upload))).catch(ignore);
  }

  return {
    sourceOf(track) {
      if (track.path !== undefined) return Promise.resolve({ path: track.path });
      const file = track.file;
      if (!file) return Promise.resolve(null);
      let pending = made.get(track.id);
      if (!pending) {
        const started: Promise<number | null> = upload(file).catch(() => {
          if (made.get(track.id) === started) made.delete(track.id);
          return null;
        });
        made.set(track.id, started);
        pending = started;
      }
      return pending.then((id) => (id === null ? null : { upload: id }));
    },

    follow(tracks) {
      return effect(() => {
        const list = tracks.value;
        // Most queues upload nothing: a long one is not copied into a set on every change.
        if (made.size === 0) return;
        const queued = new Set(list.map((track) => track.id));
        for (const id of [...made.keys()]) if (!queued.has(id)) letGo(id);
      });
    },
  };
}
