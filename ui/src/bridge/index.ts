import type { ArgsParameter, CommandName, ResultOf } from "./commands";
import type { EventName, PayloadOf } from "./events";

export { eventPayloadChecks, type EventName, type PayloadOf } from "./events";
export {
  audioExtensions,
  listingFileLimit,
  peakCount,
  peakFloor,
  playlistExtensions,
} from "./constants.generated";

/** A file the host reads for the page: by its path, or the copy of a file the page uploaded. */
export type HostSource = { path: string } | { upload: number };

export interface HostEvent<T> {
  payload: T;
}

/**
 * Calls a host command. Its name and arguments are checked against the host's
 * table; the result is typed as the table declares it, and where that is
 * `unknown` the caller decodes it before use.
 */
export async function invoke<N extends CommandName>(
  cmd: N,
  ...[args]: ArgsParameter<N>
): Promise<ResultOf<N>> {
  const ipc = globalThis.__QUORL_IPC__;
  if (!ipc) throw new Error(`no host to run ${cmd}`);
  return (await ipc.invoke(cmd, args ?? {})) as ResultOf<N>;
}

/**
 * Subscribes to a host event. Its name is checked against the host's table, and its payload is
 * typed as the table declares it: the host sends only the table's records, written by the same
 * descriptions. Without a host there is nothing to hear.
 */
export function listen<N extends EventName>(
  event: N,
  handler: (event: HostEvent<PayloadOf<N>>) => void,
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
