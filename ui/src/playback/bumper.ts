import { releaseMedia, type MediaLike } from "./media";

export const purrBumperPath = "/purrs/cat-purr-active-loop.wav";

/** Quieter than the music at high volumes, never inaudible at low ones. */
export function bumperVolume(volume: number): number {
  return Math.min(0.7, Math.max(0.18, volume * 0.72));
}

/**
 * Plays one purr on an element of its own and completes when it has ended,
 * failed, or failed to start. The element is released every time.
 */
export async function playBumperOnce(element: MediaLike, volume: number): Promise<void> {
  let finish = () => {};
  const finished = new Promise<void>((resolve) => (finish = resolve));
  element.addEventListener("ended", () => finish(), { once: true });
  element.addEventListener("error", () => finish(), { once: true });
  element.volume = bumperVolume(volume);
  try {
    await element.play();
    await finished;
  } catch {
    // A purr that cannot start is skipped without a word.
  } finally {
    releaseMedia(element);
  }
}
