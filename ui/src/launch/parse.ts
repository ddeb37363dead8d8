import { readNumber } from "./number";
import type { PlayerAction } from "../playback/actions";
import type { CliRequest } from "./types";

type VerbReader = (rest: string[]) => PlayerAction | null;

function offset(sign: 1 | -1): VerbReader {
  return ([amount, ...paths]) => {
    const n = amount === undefined ? null : readNumber(amount);
    return n === null ? null : { type: "skip", seconds: sign * Math.abs(n), paths };
  };
}

const queueVerb: VerbReader = (paths) => (paths.length > 0 ? { type: "queue", paths } : null);
const plain =
  (type: "toggle" | "pause" | "next" | "previous" | "stop" | "purr"): VerbReader =>
  () => ({ type });

/** Every verb, in lower case; the arguments after the verb go to its reader. */
const verbs: ReadonlyMap<string, VerbReader> = new Map<string, VerbReader>([
  ["add", queueVerb],
  ["open", queueVerb],
  ["queue", queueVerb],
  ["play", (paths) => (paths.length > 0 ? { type: "play", paths } : { type: "toggle" })],
  ["pause", plain("pause")],
  ["toggle", plain("toggle")],
  ["next", plain("next")],
  ["prev", plain("previous")],
  ["previous", plain("previous")],
  ["stop", plain("stop")],
  ["purr", plain("purr")],
  ["ff", offset(1)],
  ["skip", offset(1)],
  ["rew", offset(-1)],
  [
    "seek",
    ([position, ...paths]) => {
      const n = position === undefined ? null : readNumber(position);
      return n === null || n < 0 ? null : { type: "seek", seconds: n, paths };
    },
  ],
  [
    "volume",
    ([level]) => {
      const n = level === undefined ? null : readNumber(level);
      return n === null ? null : { type: "volume", value: n > 1 ? n / 100 : n };
    },
  ],
]);

export const isVerb = (arg: string): boolean => verbs.has(arg.toLowerCase());

const executableEndings = ["quorlplayer", "quorlplayer.exe", "quorl-player", "quorl-player.exe"];
const executableParts = ["/quorlplayer", "\\quorlplayer", "/quorl-player", "\\quorl-player"];

/** Whether an argument names this program, as the program path of a later launch does. */
export function looksLikeOwnExecutable(arg: string): boolean {
  const lower = arg.toLowerCase();
  return (
    executableEndings.some((ending) => lower.endsWith(ending)) ||
    executableParts.some((part) => lower.includes(part))
  );
}

/**
 * Drops empty arguments, and the program path of a later launch when a verb
 * follows it. Before anything else it stays: the host's resolution leaves it
 * out, since it is no audio file.
 */
export function normalizeArgs(args: readonly string[]): string[] {
  const kept = args.filter((arg) => arg !== "");
  const [first, second] = kept;
  if (first === undefined || isVerb(first)) return kept;
  if (second !== undefined && isVerb(second) && looksLikeOwnExecutable(first)) return kept.slice(1);
  return kept;
}

export function parseLaunchRequest(request: Pick<CliRequest, "args">): PlayerAction | null {
  const args = normalizeArgs(request.args);
  const [first, ...rest] = args;
  if (first === undefined) return null;
  const verb = verbs.get(first.toLowerCase());
  return verb ? verb(rest) : { type: "play", paths: args };
}
