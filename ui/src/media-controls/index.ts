import { launchRequests } from "../launch";
import { playback } from "../playback";
import { preferencesStore } from "../preferences";
import { currentTrack } from "../queue";
import type { Scope } from "../shared";
import { startMediaControls as start } from "./start";

export { actionForControl, isMediaControl, type MediaControl } from "./controls";
export { createTrackPaths, reportedTrack, type NowPlaying } from "./report";

/** The desktop's media controls over the page's one player, for as long as the scope lasts. */
export function startMediaControls(scope: Scope): void {
  start(
    {
      playing: playback.playing,
      duration: playback.duration,
      currentTrack,
      volume: preferencesStore.volume,
      runPlayerAction: launchRequests.runPlayerAction,
    },
    scope,
  );
}
