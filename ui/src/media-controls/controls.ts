import type { PlayerAction } from "../launch";

/**
 * What the host's desktop controls ask of the player, one call at a time; files to open come
 * together, as many as were asked for since the last open.
 */
export type MediaControl =
  | { type: "toggle" | "play" | "pause" | "stop" | "next" | "previous" }
  | { type: "skip"; seconds: number }
  | { type: "seek"; trackId: string; seconds: number }
  | { type: "volume"; value: number }
  | { type: "open"; paths: string[] };

const plainTypes = new Set(["toggle", "play", "pause", "stop", "next", "previous"]);

export function isMediaControl(value: unknown): value is MediaControl {
  if (typeof value !== "object" || value === null) return false;
  const control = value as Record<string, unknown>;
  const finite = (key: string) => Number.isFinite(control[key]);
  switch (control.type) {
    case "skip":
      return finite("seconds");
    case "seek":
      return typeof control.trackId === "string" && finite("seconds");
    case "volume":
      return finite("value");
    case "open":
      return (
        Array.isArray(control.paths) &&
        control.paths.length > 0 &&
        control.paths.every((path) => typeof path === "string")
      );
    default:
      return typeof control.type === "string" && plainTypes.has(control.type);
  }
}

/** What the control meets when it arrives. */
export interface ControlTarget {
  playing: boolean;
  /** The object path of the current entry; none without one. */
  trackId: string | null;
  /** Seconds; 0 while unknown. */
  duration: number;
}

/**
 * The launch request that does what the control asks, or none when it asks for nothing: play
 * while playing, and a position for a track that is no longer current, before the start or
 * past the end.
 */
export function actionForControl(
  control: MediaControl,
  target: ControlTarget,
): PlayerAction | null {
  switch (control.type) {
    case "play":
      return target.playing ? null : { type: "toggle" };
    case "skip":
      return { type: "skip", seconds: control.seconds, paths: [] };
    case "seek": {
      const { trackId, seconds } = control;
      const outside = seconds < 0 || (target.duration > 0 && seconds > target.duration);
      if (trackId !== target.trackId || outside) return null;
      return { type: "seek", seconds, paths: [] };
    }
    case "volume":
      return { type: "volume", value: control.value };
    case "open":
      return { type: "play", paths: control.paths };
    default:
      return { type: control.type };
  }
}
