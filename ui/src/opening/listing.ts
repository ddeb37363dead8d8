import { invoke, listen } from "../bridge";
import type { CliAudioFile } from "../queue";

/** What a request to the host left out, once it has found everything. */
export interface ListingEnd {
  /** Playlist entries and files in folders outside the scope, missing or not audio. */
  skipped: number;
  /** The request named more files than one may add; the rest were left out. */
  capped: boolean;
  /** A sentence for each playlist that could not be read. */
  problems: readonly string[];
}

export const nothingLeftOut: ListingEnd = { skipped: 0, capped: false, problems: [] };

/**
 * Lists audio files through the host: `found` receives each part, in order,
 * as the host finds it; `picked` when the user chose the paths themselves.
 */
export type ListAudioFiles = (
  paths: readonly string[],
  cwd: string,
  picked: boolean,
  found: (files: CliAudioFile[]) => void,
) => Promise<ListingEnd>;

// Numbers of this page's requests. Begun at random, so the late events of a request from before
// a reload of the page cannot be taken for those of a new one.
let lastListing = Math.floor(Math.random() * 2 ** 30);

/**
 * Asks the host for the audio files the paths name, folders walked and
 * playlists read. Settles once the host has found them all; a call the host
 * refuses has found nothing.
 */
export const listAudioFiles: ListAudioFiles = (paths, cwd, picked, found) => {
  if (paths.length === 0) return Promise.resolve(nothingLeftOut);
  lastListing = (lastListing + 1) % 2 ** 31;
  const listing = lastListing;
  return new Promise((resolve) => {
    const stop = listen("listed-files", ({ payload }) => {
      if (payload.listing !== listing) return;
      if (payload.files.length > 0) found([...payload.files]);
      if (!payload.done) return;
      stop();
      const { skipped, capped, problems } = payload;
      resolve({ skipped, capped, problems });
    });
    invoke("list_audio_files", { listing, paths: [...paths], cwd, picked }).catch(() => {
      stop();
      resolve(nothingLeftOut);
    });
  });
};
