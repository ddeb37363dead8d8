import { playback } from "../playback";
import { queue } from "../queue";
import { set } from "../preferences";
import { createLaunchRequests } from "./run";

export { startLaunchRequests } from "./start";

export const launchRequests = createLaunchRequests({
  queue,
  playback,
  setVolume: (volume) => set("volume", volume),
});
