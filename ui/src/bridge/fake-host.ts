import { vi } from "vitest";

// Test support: a stand-in for the host's injected bridge, so that tests
// stub the page only where it meets the host.

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeHost {
  calls: HostCall[];
  commands(): string[];
}

/** Installs `__QUORL_IPC__`; a command without a handler fails as the host's would. */
export function installFakeHost(handlers: Record<string, CommandHandler>): FakeHost {
  const calls: HostCall[] = [];
  vi.stubGlobal("__QUORL_IPC__", {
    async invoke(cmd: string, args: object) {
      const record = args as Record<string, unknown>;
      calls.push({ cmd, args: record });
      const handler = handlers[cmd];
      if (!handler) throw `unknown command ${cmd}`;
      return handler(record);
    },
  });
  return { calls, commands: () => calls.map((call) => call.cmd) };
}

export interface FakeStoreHost extends FakeHost {
  /** The store's contents as the host holds them. */
  contents: Record<string, unknown>;
  /** A copy of the contents at every save. */
  saves: Record<string, unknown>[];
}

/** A host whose key-value store holds `contents`; `failOpen` makes the open fail. */
export function installFakeStoreHost(
  contents: Record<string, unknown> = {},
  { failOpen = false } = {},
): FakeStoreHost {
  const saves: Record<string, unknown>[] = [];
  const host = installFakeHost({
    "store|load": () => {
      if (failOpen) throw "cannot open store";
      return 7;
    },
    "store|get": ({ key }) => [contents[String(key)] ?? null, String(key) in contents],
    "store|set": ({ key, value }) => {
      contents[String(key)] = value;
      return null;
    },
    "store|save": () => {
      saves.push(structuredClone(contents));
      return null;
    },
  });
  return { ...host, contents, saves };
}

export interface FakeEvents {
  /** Delivers `payload` to the current subscribers of `name`, as the host's emission does. */
  emit(name: string, payload: unknown): void;
}

/** Installs `__QUORL_EVENTS__` for the host's emissions. */
export function installFakeEvents(): FakeEvents {
  const subscribers = new Map<string, Set<(event: { payload: unknown }) => void>>();
  const dispatch = (name: string, payload: unknown) => {
    for (const handler of [...(subscribers.get(name) ?? [])]) handler({ payload });
  };
  vi.stubGlobal("__QUORL_EVENTS__", {
    listen(name: string, handler: (event: { payload: unknown }) => void) {
      const handlers = subscribers.get(name) ?? new Set();
      subscribers.set(name, handlers);
      handlers.add(handler);
      return () => void handlers.delete(handler);
    },
    dispatch,
  });
  return { emit: dispatch };
}
