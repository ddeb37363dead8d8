import type { CliAudioFile, Queue } from "../queue";
import type { Playback } from "./playback";

/**
 * What the player is asked to do, by a launch request or by the desktop's media controls: the
 * same transport either way.
 */
export type PlayerAction =
  | { type: "play" | "queue"; paths: string[] }
  | { type: "toggle" | "pause" | "next" | "previous" | "stop" | "purr" }
  | { type: "skip" | "seek"; seconds: number; paths: string[] }
  | { type: "volume"; value: number };

/** From adding command-line files to the seek asked with them: after their play request. */
export const seekDelayMs = 90;

export interface PlayerActionDeps {
  queue: Pick<Queue, "addResolvedFiles">;
  playback: Pick<
    Playback,
    | "playNow"
    | "togglePlay"
    | "pausePlayback"
    | "playNext"
    | "playPrevious"
    | "stopPlayback"
    | "seekToSeconds"
    | "seekBy"
    | "playPurrBumper"
  >;
  setVolume(volume: number): void;
  /**
   * The host's audio files for paths named relative to `cwd`, folders and
   * playlists included: each part to `found` in order as it is found; settles
   * when all are.
   */
  listPaths(
    paths: readonly string[],
    cwd: string,
    found: (files: CliAudioFile[]) => void,
  ): Promise<void>;
  setTimer?(callback: () => void, ms: number): void;
}

/** Carries out player actions; paths are resolved against the working directory given. */
export function createPlayerActions(
  deps: PlayerActionDeps,
): (action: PlayerAction, cwd: string) => Promise<void> {
  const { queue, playback, listPaths } = deps;
  const setTimer = deps.setTimer ?? ((callback, ms) => void setTimeout(callback, ms));

  /**
   * Adds the named audio, selecting the first file found and asking for play
   * at once, in the same step as its load, while the rest is still being found;
   * false when nothing resolved.
   */
  async function playPaths(paths: readonly string[], cwd: string): Promise<boolean> {
    let chosen = false;
    await listPaths(paths, cwd, (files) => {
      if (chosen) {
        queue.addResolvedFiles(files, false);
        return;
      }
      chosen = queue.addResolvedFiles(files, true) !== null;
      if (chosen) playback.playNow();
    });
    return chosen;
  }

  async function seekAfter(paths: readonly string[], cwd: string, seek: () => void) {
    if (paths.length === 0) return seek();
    if (await playPaths(paths, cwd)) setTimer(seek, seekDelayMs);
  }

  async function runPlayerAction(action: PlayerAction, cwd: string): Promise<void> {
    switch (action.type) {
      case "play":
        await playPaths(action.paths, cwd);
        return;
      case "queue":
        await listPaths(action.paths, cwd, (files) => void queue.addResolvedFiles(files, false));
        return;
      case "toggle":
        return playback.togglePlay();
      case "pause":
        return playback.pausePlayback();
      case "next":
        return playback.playNext();
      case "previous":
        return playback.playPrevious();
      case "stop":
        return playback.stopPlayback();
      case "purr":
        return playback.playPurrBumper();
      case "seek": {
        const { seconds } = action;
        return seekAfter(action.paths, cwd, () => playback.seekToSeconds(seconds));
      }
      case "skip": {
        const { seconds } = action;
        return seekAfter(action.paths, cwd, () => playback.seekBy(seconds));
      }
      case "volume":
        return deps.setVolume(Math.min(1, Math.max(0, action.value)));
    }
  }

  return runPlayerAction;
}
