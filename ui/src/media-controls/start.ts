import { effect, type ReadonlySignal } from "@preact/signals";
import { invoke, listen } from "../bridge";
import type { PlayerAction } from "../playback";
import type { Track } from "../queue";
import type { Scope } from "../shared";
import { actionForControl, isMediaControl } from "./controls";
import { createTrackPaths, playbackReport } from "./report";

export interface MediaControlsDeps {
  playing: ReadonlySignal<boolean>;
  duration: ReadonlySignal<number>;
  currentTrack: ReadonlySignal<Track | null>;
  volume: ReadonlySignal<number>;
  /** The media element's position now; the published one lags behind by up to a time update. */
  currentTime(): number;
  /** Calls back after every seek the media element completes; answers the unsubscribe. */
  onSeeked(listener: () => void): () => void;
  runPlayerAction(action: PlayerAction, cwd: string): Promise<void>;
}

export const mediaControlEvent = "media-control";
export const reportCommand = "report_playback_state";

const ignore = () => {};
// Controls name files by absolute path, so no working directory applies.
const noWorkingDirectory = "/";

/**
 * Keeps the host's desktop controls in step with playback and carries out what they ask until
 * the scope ends. Reports go out on changes of state, not as time passes: the host carries the
 * position forward by itself while playing.
 */
export function startMediaControls(deps: MediaControlsDeps, scope: Scope): void {
  const trackPath = createTrackPaths();
  let reportedId: string | null = null;

  const report = (seeked: boolean) => {
    const track = deps.currentTrack.value;
    // A newly current track starts at 0, whatever the element still holds of the one before.
    const fresh = track?.id !== reportedId;
    reportedId = track?.id ?? null;
    const snapshot = {
      playing: deps.playing.value,
      track,
      duration: deps.duration.value,
      volume: deps.volume.value,
      position: fresh ? 0 : deps.currentTime(),
      seeked,
    };
    invoke(reportCommand, playbackReport(snapshot, trackPath)).catch(ignore);
  };

  scope.add(effect(() => report(false)));
  scope.add(deps.onSeeked(() => report(true)));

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
