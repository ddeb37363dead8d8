import { effect, type ReadonlySignal } from "@preact/signals";
import { invoke, listen } from "../bridge";
import type { PlayerAction } from "../playback";
import type { Track } from "../queue";
import type { Scope } from "../shared";
import { actionForControl, isMediaControl } from "./controls";
import { createTrackPaths, reportedTrack } from "./report";

export interface MediaControlsDeps {
  playing: ReadonlySignal<boolean>;
  duration: ReadonlySignal<number>;
  currentTrack: ReadonlySignal<Track | null>;
  volume: ReadonlySignal<number>;
  runPlayerAction(action: PlayerAction, cwd: string): Promise<void>;
}

export const mediaControlEvent = "media-control";
export const reportCommand = "report_now_playing";

const ignore = () => {};
// Controls name files by absolute path, so no working directory applies.
const noWorkingDirectory = "/";

/**
 * Tells the host's desktop controls what the page has current, whenever that or the volume
 * changes, and carries out what they ask until the scope ends. Whether it plays, where and for
 * how long the controls hear from the engine.
 */
export function startMediaControls(deps: MediaControlsDeps, scope: Scope): void {
  const trackPath = createTrackPaths();

  scope.add(
    effect(() => {
      const track = deps.currentTrack.value;
      const nowPlaying = {
        track: track && reportedTrack(track, trackPath(track.id)),
        volume: deps.volume.value,
      };
      invoke(reportCommand, nowPlaying).catch(ignore);
    }),
  );

  scope.add(
    listen(mediaControlEvent, ({ payload }) => {
      if (!isMediaControl(payload)) return;
      const track = deps.currentTrack.peek();
      const action = actionForControl(payload, {
        playing: deps.playing.peek(),
        trackId: track && trackPath(track.id),
        duration: deps.duration.peek(),
      });
      if (action) deps.runPlayerAction(action, noWorkingDirectory).catch(ignore);
    }),
  );
}
