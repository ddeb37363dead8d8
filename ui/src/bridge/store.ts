import { invoke } from "./index";

export interface StoreOptions {
  autoSave: boolean;
  defaults: Record<string, unknown>;
  /** The most the file may hold, in bytes; the host's few megabytes when left out. */
  maxBytes?: number;
}

export interface StoreEntry {
  value: unknown;
  exists: boolean;
}

export interface StoreClient {
  get(key: string): Promise<StoreEntry>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
}

/**
 * A client of the host's key-value store for one file. Nothing is asked of
 * the host until the first get, set or save; that opens the file once, and a
 * failed open is kept so that every later call fails the same way instead of
 * retrying against a file the host could not read.
 */
export function createStore(fileName: string, options: StoreOptions): StoreClient {
  if (!globalThis.__QUORL_IPC__) throw new Error("no host store service");

  let opened: Promise<number> | undefined;
  const resource = (): Promise<number> =>
    (opened ??= invoke("store|load", { path: fileName, options }).then((rid) => {
      if (typeof rid !== "number") throw new Error(`store ${fileName} answered no resource id`);
      return rid;
    }));

  return {
    async get(key) {
      const rid = await resource();
      const answer = await invoke("store|get", { rid, key });
      if (!Array.isArray(answer) || answer.length !== 2) {
        throw new Error(`store ${fileName} answered no entry for ${key}`);
      }
      const [value, exists] = answer as [unknown, unknown];
      return { value, exists: exists === true };
    },
    async set(key, value) {
      const rid = await resource();
      await invoke("store|set", { rid, key, value });
    },
    async save() {
      const rid = await resource();
      await invoke("store|save", { rid });
    },
  };
}
