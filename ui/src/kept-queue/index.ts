import { knownBatch, knownOnHost } from "../analysis";
import { createStore } from "../bridge/store";
import { invoke } from "../bridge";
import { audioFilesOf } from "../launch";
import type { Playback } from "../playback";
import type { PreferencesService } from "../preferences";
import type { Queue } from "../queue";
import type { Scope } from "../shared";
import { keptQueueFileName, startKeepingQueue } from "./keep";
import { maxKeptFileBytes } from "./record";

export interface KeptQueueDeps {
  queue: Queue;
  playback: Playback;
  preferences: Pick<PreferencesService, "preferencesStore" | "load">;
}

/** The page's queue kept in its own store file; settles once last run's queue is back. */
export function keepQueue(
  scope: Scope,
  { queue, playback, preferences }: KeptQueueDeps,
): Promise<void> {
  return startKeepingQueue(
    {
      queue,
      playback,
      keepQueue: preferences.preferencesStore.keepQueue,
      preferencesLoaded: preferences.load,
      openStore: () =>
        globalThis.__QUORL_IPC__
          ? createStore(keptQueueFileName, {
              autoSave: false,
              defaults: {},
              maxBytes: maxKeptFileBytes,
            })
          : null,
      resolvePaths: (paths) => audioFilesOf(invoke("resolve_kept_files", { paths })),
      knownAnalyses: async (files, current) => {
        const paths = files.slice(0, knownBatch).map((file) => file.path);
        if (current !== undefined && !paths.includes(current)) paths.push(current);
        const known = await knownOnHost(paths);
        return new Map(
          known.flatMap((decoded, index) => (decoded ? [[paths[index] as string, decoded]] : [])),
        );
      },
    },
    scope,
  );
}
