import { targetTakesKey, type FocusTarget } from "./focus-target";
import { commandForKey, type KeyCommand, type KeyPress } from "./keys";

/** A key press as it arrives, with what is focused. */
export interface KeyArrival extends KeyPress {
  repeat: boolean;
  target: FocusTarget | null;
}

/**
 * Hands a key to the player unless the focused control takes it. A held key repeats only the
 * steps (seeking, volume); a held Space or N would flip and skip many times over. Answers
 * whether the key was used.
 */
export function dispatchKey(arrival: KeyArrival, run: (command: KeyCommand) => boolean): boolean {
  const command = commandForKey(arrival);
  if (command === null || targetTakesKey(arrival.target, arrival.key)) return false;
  if (arrival.repeat && command.type !== "seekBy" && command.type !== "volumeBy") return true;
  return run(command);
}
