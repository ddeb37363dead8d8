import { effect } from "@preact/signals";
import type { Playback } from "../playback";
import type { Queue } from "../queue";
import type { Scope } from "../shared";

/** Tracks at least this long (audiobooks, podcasts, mixes) go on where they were left. */
export const resumableSeconds = 20 * 60;
/** A resumed track starts this much before where it was left, to pick up the thread. */
export const resumeLeadSeconds = 5;
/** While a long track plays, where it stands is told the host each time it has moved this far. */
export const leftEverySeconds = 15;

export interface ResumeDeps {
  queue: Pick<Queue, "currentTrack">;
  playback: Pick<Playback, "playing" | "position" | "duration" | "seekToSeconds">;
  /** Where the host last kept the file left, in seconds; 0 to start from its beginning. */
  recall(path: string): Promise<number>;
  /** Tells the host where the file is being left; near its end, it forgets the place. */
  leave(path: string, seconds: number): void;
}

/**
 * Long tracks go on where they were left: where one stands is told the host as it plays, at a
 * pause and when another entry is picked, and picking it again seeks to a little before there
 * once its length shows it is long. Short tracks are left alone.
 */
export function resumeLongTracks({ queue, playback, recall, leave }: ResumeDeps, scope: Scope) {
  // The entry followed, and what is known of it. Positions and lengths are taken only while the
  // followed entry is still current: binding the next one resets both before it is followed.
  let followedId: string | null = null;
  let path: string | undefined;
  let long = false;
  let position = 0;
  let told: number | null = null;
  let recalled = false;
  // Whether it has played on from somewhere since it was picked. Until then it stands at its start
  // or where it was left, and telling that would forget the kept place, or move it back at every
  // pick. `playing` alone does not tell: a load keeps it as it was for the previous track.
  let heard = false;

  const tell = () => {
    if (!long || !heard || path === undefined || told === position) return;
    told = position;
    leave(path, position);
  };

  scope.add(
    effect(() => {
      const track = queue.currentTrack.value;
      if ((track?.id ?? null) === followedId) return;
      tell();
      followedId = track?.id ?? null;
      path = track?.path;
      long = false;
      position = 0;
      told = null;
      recalled = false;
      heard = false;
    }),
  );

  scope.add(
    effect(() => {
      const seconds = playback.position.value;
      const duration = playback.duration.value;
      const playing = playback.playing.value;
      if (queue.currentTrack.peek()?.id !== followedId || path === undefined) return;
      long = duration >= resumableSeconds;
      position = seconds;
      if (!long) return;
      if (!recalled) {
        recalled = true;
        returnToWhereLeft(followedId, path);
      }
      heard ||= playing && seconds > 0;
      if (!heard) return;
      if (!playing || told === null || Math.abs(seconds - told) >= leftEverySeconds) tell();
    }),
  );

  function returnToWhereLeft(id: string | null, file: string): void {
    void recall(file).then(
      (left) => {
        // A seek made meanwhile (the kept queue's own place, a launch request's, the user's) wins.
        if (followedId !== id || left <= 0 || playback.position.peek() > 1) return;
        playback.seekToSeconds(Math.max(0, left - resumeLeadSeconds));
      },
      () => {},
    );
  }
}
