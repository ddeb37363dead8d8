/** A file the host reads for the page: by its path, or the copy of a file the page uploaded. */
export type HostSource = { path: string } | { upload: number };

export interface HostEvent<T> {
  payload: T;
}

/**
 * Calls a host command. The result is whatever the host answers; callers
 * decode it before use, because the host's JSON is outside the type checker's
 * reach.
 */
export async function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const ipc = globalThis.__QUORL_IPC__;
  if (!ipc) throw new Error(`no host to run ${cmd}`);
  return (await ipc.invoke(cmd, args)) as T;
}

/** Subscribes to a host event; without a host there is nothing to hear. */
export function listen<T = unknown>(
  event: string,
  handler: (event: HostEvent<T>) => void,
): () => void {
  const events = globalThis.__QUORL_EVENTS__;
  if (!events) return () => {};
  return events.listen(event, handler as (event: { payload: unknown }) => void);
}

/**
 * The URL under which the host's local-file server streams a file. The whole
 * path is one encoded component, slashes included: the server decodes it back
 * byte for byte, and encodeURIComponent's UTF-8 escapes are what it expects.
 */
export function localFileUrl(path: string): string {
  return (globalThis.__QUORL_LOCAL_FILES__ ?? "") + encodeURIComponent(path);
}
