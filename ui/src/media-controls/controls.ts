import { eventPayloadChecks, type PayloadOf } from "../bridge";
import type { PlayerAction } from "../playback";

/**
 * What the host's desktop controls ask of the player, one call at a time; files to open come
 * together, as many as were asked for since the last open.
 */
export type MediaControl = PayloadOf<"media-control">;

/** A control as the host's table describes it, with at least one file to open. */
export function isMediaControl(value: unknown): value is MediaControl {
  if (!eventPayloadChecks["media-control"](value)) return false;
  return value.type !== "open" || value.paths.length > 0;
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
      return { type: "play", paths: [...control.paths] };
    default:
      return { type: control.type };
  }
}
