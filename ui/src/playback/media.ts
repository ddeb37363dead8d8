/** What playback uses of a media element; an HTMLAudioElement is one. */
export interface MediaLike extends EventTarget {
  src: string;
  volume: number;
  currentTime: number;
  readonly duration: number;
  readonly paused: boolean;
  readonly seeking: boolean;
  readonly ended: boolean;
  readonly readyState: number;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
}

/** A duration the element knows: finite and above 0. */
export function knownElementDuration(element: MediaLike): number | null {
  const duration = element.duration;
  return Number.isFinite(duration) && duration > 0 ? duration : null;
}

/**
 * Lets go of a media element's file. An element that still holds a file's
 * metadata can keep another element from ever reaching its end.
 */
export function releaseMedia(element: MediaLike): void {
  element.pause();
  element.removeAttribute("src");
  element.load();
}
