import { fileTrackId, pathTrack, type NewTrack, type Queue } from "../queue";
import { fileNameOf } from "./files";

export function pathTracks(paths: readonly string[]): NewTrack[] {
  return paths.map((path) => pathTrack(path, fileNameOf(path)));
}

/**
 * Entries for files the web view handed over. Their identifiers must not
 * repeat one already queued or one made earlier in the same batch.
 */
export function fileTracks(files: readonly File[], target: Queue): NewTrack[] {
  const made = new Set<string>();
  const isTaken = (id: string) => made.has(id) || target.indexOfTrack(id) >= 0;
  return files.map((file) => {
    const id = fileTrackId(file, isTaken);
    made.add(id);
    return { id, name: file.name, file };
  });
}
