import { playback } from "../playback";
import { queue } from "../queue";
import { set } from "../preferences";
import { createLaunchRequests } from "./run";

export { readNumber } from "./number";
export { isVerb, looksLikeOwnExecutable, normalizeArgs, parseLaunchRequest } from "./parse";
export { createLaunchRequests, resolvePaths, seekDelayMs, type LaunchDeps } from "./run";
export { isCliRequest, startLaunchRequests } from "./start";
export type { CliRequest, PlayerAction } from "./types";

export const launchRequests = createLaunchRequests({
  queue,
  playback,
  setVolume: (volume) => set("volume", volume),
});
