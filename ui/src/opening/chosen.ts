import type { Queue } from "../queue";
import { pathTracks } from "./entries";
import { listAudioFiles, type ListAudioFiles } from "./listing";
import { tellLeftOut } from "./notice";

/**
 * Queues what the user chose by path (in the native dialog, by a drop): the
 * audio files among the paths at once, in their order, as entries of their
 * own; then, as the host finds them, the audio files in the folders and
 * playlists among the rest.
 */
export async function queueChosenPaths(
  paths: readonly string[],
  isAudioFile: (path: string) => boolean,
  target: Queue,
  list: ListAudioFiles = listAudioFiles,
): Promise<void> {
  target.addTracks(pathTracks(paths.filter(isAudioFile)));
  const rest = paths.filter((path) => !isAudioFile(path));
  if (rest.length === 0) return;
  const end = await list(rest, "/", true, (files) => {
    target.addTracks(pathTracks(files.map(({ path }) => path)));
  });
  tellLeftOut(end);
}
