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

type ListPaths = PlayerActionDeps["listPaths"];

const ignore = () => {};

/**
 * `list` with what it finds held back until `ready` has settled, then handed on in order; nothing
 * is handed on when `ready` fails.
 */
function heldUntil(ready: Promise<void>, list: ListPaths): ListPaths {
  return async (paths, cwd, found) => {
    let held: CliAudioFile[][] | null = [];
    const listed = list(paths, cwd, (files) => (held ? void held.push(files) : found(files)));
    // Its failure is the caller's, once it is awaited below.
    listed.catch(ignore);
    await ready;
    for (const files of held) found(files);
    held = null;
    await listed;
  };
}

export interface LaunchRequests {
  runPlayerAction(action: PlayerAction, cwd: string): Promise<void>;
  /**
   * Carries out a launch's request once `ready` has settled. The host looks for the files it
   * names at once, while what `ready` waits for is under way; they join the queue only after.
   */
  handleLaunchRequest(request: CliRequest, ready?: Promise<void>): Promise<void>;
}

export function createLaunchRequests(deps: LaunchDeps): LaunchRequests {
  const list = deps.listPaths ?? listPaths;
  const runPlayerAction = createPlayerActions({ ...deps, listPaths: list });
  return {
    runPlayerAction,
    async handleLaunchRequest(request, ready = Promise.resolve()) {
      const action = parseLaunchRequest(request);
      if (!action) return;
      if (!("paths" in action) || action.paths.length === 0) {
        await ready;
        return runPlayerAction(action, request.cwd);
      }
      const early = createPlayerActions({ ...deps, listPaths: heldUntil(ready, list) });
      await early(action, request.cwd);
    },
  };
}
