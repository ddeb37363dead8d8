import { listAudioFiles, tellLeftOut } from "../opening";
import type { CliAudioFile } from "../queue";
import { createPlayerActions, type PlayerAction, type PlayerActionDeps } from "../playback/actions";
import { parseLaunchRequest } from "./parse";
import type { CliRequest } from "./types";

export type LaunchDeps = Omit<PlayerActionDeps, "listPaths"> &
  Partial<Pick<PlayerActionDeps, "listPaths">>;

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

/**
 * The host's audio files for the paths as they are found, folders walked and
 * playlists read; what was left out is told once all are found.
 */
export async function listPaths(
  paths: readonly string[],
  cwd: string,
  found: (files: CliAudioFile[]) => void,
): Promise<void> {
  if (paths.length === 0) return;
  tellLeftOut(await listAudioFiles(paths, cwd, false, found));
}

export interface LaunchRequests {
  runPlayerAction(action: PlayerAction, cwd: string): Promise<void>;
  handleLaunchRequest(request: CliRequest): Promise<void>;
}

export function createLaunchRequests(deps: LaunchDeps): LaunchRequests {
  const runPlayerAction = createPlayerActions({
    ...deps,
    listPaths: deps.listPaths ?? listPaths,
  });
  return {
    runPlayerAction,
    async handleLaunchRequest(request) {
      const action = parseLaunchRequest(request);
      if (action) await runPlayerAction(action, request.cwd);
    },
  };
}
