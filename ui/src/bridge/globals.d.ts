// The host injects these before any of the page's own scripts run. They are
// declared optional because the page also runs without a host (dev server,
// unit tests), and every caller has to cope with that.

interface QuorlHostEvent {
  payload: unknown;
}

interface QuorlIpc {
  invoke(cmd: string, args: object): Promise<unknown>;
}

interface QuorlEvents {
  listen(name: string, handler: (event: QuorlHostEvent) => void): () => void;
  dispatch(name: string, payload: unknown): void;
}

declare var __QUORL_IPC__: QuorlIpc | undefined;
declare var __QUORL_EVENTS__: QuorlEvents | undefined;
declare var __QUORL_LOCAL_FILES__: string | undefined;
