import { vi } from "vitest";
import { commandNames, type ArgsOf, type CommandName, type ResultOf } from "../src/bridge/commands";

// Test support: a stand-in for the host's injected bridge, so that tests
// stub the page only where it meets the host. It answers every command of the
// host's table, so a command added to the host and not here does not compile.

/** A test's own answer to a command: anything, to show how the page copes. */
export type CommandHandler<N extends CommandName> = (args: ArgsOf<N>) => unknown;

export type CommandHandlers = { [N in CommandName]?: CommandHandler<N> };

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeHost {
  calls: HostCall[];
  commands(): string[];
}

export interface FakeStoreHost extends FakeHost {
  /** The store's contents as the host holds them. */
  contents: Record<string, unknown>;
  /** A copy of the contents at every save. */
  saves: Record<string, unknown>[];
}

type Answers = {
  [N in CommandName]: (args: ArgsOf<N>) => ResultOf<N> | Promise<ResultOf<N>>;
};

/**
 * The host as it answers a page that asks nothing unusual: a launch without
 * files, nothing picked, one key-value store holding `contents`, and no
 * analysis, which needs a real file.
 */
function quietHost(
  contents: Record<string, unknown>,
  saves: Record<string, unknown>[],
  failOpen: boolean,
): Answers {
  return {
    get_initial_cli_request: () => ({ args: [], cwd: "/" }),
    resolve_audio_files: () => [],
    resolve_kept_files: () => [],
    "store|load": () => {
      if (failOpen) throw "cannot open store";
      return 7;
    },
    "store|get": ({ key }) => [contents[key] ?? null, key in contents],
    "store|set": ({ key, value }) => {
      contents[key] = value;
      return null;
    },
    "store|save": () => {
      saves.push(structuredClone(contents));
      return null;
    },
    "media|load": () => null,
    "media|next": () => null,
    "media|play": () => null,
    "media|pause": () => null,
    "media|seek": () => null,
    "media|volume": () => null,
    "media|frames": () => null,
    "visualizer|show": () => null,
    "media|loudness": () => null,
    "purr|play": () => null,
    decode_audio_file: () => {
      throw "the fake host analyses no files";
    },
    known_analyses: ({ paths }) => paths.map(() => null),
    "position|recall": () => 0,
    "position|leave": () => null,
    "upload|release": () => null,
    "dialog|open": () => null,
    "dialog|folders": () => null,
    list_audio_files: () => {
      throw "the fake host lists no files";
    },
    "playlist|save": () => null,
    report_now_playing: () => null,
  };
}

function isCommand(cmd: string): cmd is CommandName {
  return (commandNames as readonly string[]).includes(cmd);
}

function install(handlers: CommandHandlers, answers: Answers): FakeHost {
  const calls: HostCall[] = [];
  vi.stubGlobal("__QUORL_IPC__", {
    async invoke(cmd: string, args: object) {
      const record = args as Record<string, unknown>;
      calls.push({ cmd, args: record });
      // Refused as the host refuses a name outside its table.
      if (!isCommand(cmd)) throw `command ${cmd} not allowed`;
      const answer = (handlers[cmd] ?? answers[cmd]) as (args: object) => unknown;
      return answer(args);
    },
  });
  return { calls, commands: () => calls.map((call) => call.cmd) };
}

/** Installs `__QUORL_IPC__`: `handlers` answer their commands, a quiet host the rest. */
export function installFakeHost(handlers: CommandHandlers): FakeHost {
  return install(handlers, quietHost({}, [], false));
}

/** A host whose key-value store holds `contents`; `failOpen` makes the open fail. */
export function installFakeStoreHost(
  contents: Record<string, unknown> = {},
  { failOpen = false } = {},
): FakeStoreHost {
  const saves: Record<string, unknown>[] = [];
  const host = install({}, quietHost(contents, saves, failOpen));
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

/** What a listing's last event tells, as the host's `listed-files` carries it. */
export interface ListingTally {
  skipped?: number;
  capped?: boolean;
  problems?: string[];
}

/**
 * An answer to `list_audio_files` that finds `parts` in turn, each as one
 * `listed-files` event after the call has been answered, then ends with `tally`.
 */
export function listingAnswer(
  events: FakeEvents,
  parts: { path: string; name: string }[][],
  { skipped = 0, capped = false, problems = [] }: ListingTally = {},
): CommandHandler<"list_audio_files"> {
  return ({ listing }) => {
    setTimeout(() => {
      const part = { skipped: 0, capped: false, problems: [], done: false };
      for (const files of parts) events.emit("listed-files", { ...part, listing, files });
      events.emit("listed-files", { listing, files: [], done: true, skipped, capped, problems });
    });
    return null;
  };
}
