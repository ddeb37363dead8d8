import { invoke } from "../bridge";
import type { CliAudioFile, Queue } from "../queue";
import type { Playback } from "../playback";
import { parseLaunchRequest } from "./parse";
import type { CliRequest, PlayerAction } from "./types";

/** From adding command-line files to the seek asked with them: after their play request. */
export const seekDelayMs = 90;

export interface LaunchDeps {
  queue: Pick<Queue, "addResolvedFiles">;
  playback: Pick<
    Playback,
    | "playSoon"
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
  resolvePaths?(paths: readonly string[], cwd: string): Promise<CliAudioFile[]>;
  setTimer?(callback: () => void, ms: number): void;
}

function isCliAudioFile(value: unknown): value is CliAudioFile {
  if (typeof value !== "object" || value === null) return false;
  const { path, name } = value as Record<string, unknown>;
  return typeof path === "string" && typeof name === "string";
}

/** The audio files in a host's answer; a failed call is no files. */
export async function audioFilesOf(answer: Promise<unknown>): Promise<CliAudioFile[]> {
  try {
    const files = await answer;
    return Array.isArray(files) ? files.filter(isCliAudioFile) : [];
  } catch {
    return [];
  }
}

/** The host's audio files for the paths; any failure is no files. */
export async function resolvePaths(paths: readonly string[], cwd: string): Promise<CliAudioFile[]> {
  if (paths.length === 0) return [];
  return audioFilesOf(invoke("resolve_audio_files", { paths, cwd }));
}

export interface LaunchRequests {
  runPlayerAction(action: PlayerAction, cwd: string): Promise<void>;
  handleLaunchRequest(request: CliRequest): Promise<void>;
}

export function createLaunchRequests(deps: LaunchDeps): LaunchRequests {
  const { queue, playback } = deps;
  const resolve = deps.resolvePaths ?? resolvePaths;
  const setTimer = deps.setTimer ?? ((callback, ms) => void setTimeout(callback, ms));

  /** Adds and selects the named audio and asks for play; false when nothing resolved. */
  async function playPaths(paths: readonly string[], cwd: string): Promise<boolean> {
    const chosen = queue.addResolvedFiles(await resolve(paths, cwd), true);
    if (chosen === null) return false;
    playback.playSoon();
    return true;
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
        queue.addResolvedFiles(await resolve(action.paths, cwd), false);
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

  return {
    runPlayerAction,
    async handleLaunchRequest(request) {
      const action = parseLaunchRequest(request);
      if (action) await runPlayerAction(action, request.cwd);
    },
  };
}
