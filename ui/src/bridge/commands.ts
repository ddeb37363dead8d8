import type { CommandTable } from "./commands.generated";

// The host's commands as types, from the table generated out of the host's own at build time.

export { commandNames } from "./commands.generated";

export type CommandName = keyof CommandTable;

/** What the host reads from the call's arguments. */
export type ArgsOf<N extends CommandName> = CommandTable[N]["args"];

/** What the host answers; `unknown` where the page checks the answer before use. */
export type ResultOf<N extends CommandName> = CommandTable[N]["result"];

/** The arguments as a call passes them: left out altogether when every one may be. */
export type ArgsParameter<N extends CommandName> =
  Record<string, never> extends ArgsOf<N> ? [args?: ArgsOf<N>] : [args: ArgsOf<N>];
