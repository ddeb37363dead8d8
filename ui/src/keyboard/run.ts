import type { Playback } from "../playback";
import type { KeyCommand } from "./keys";

export interface KeyRunnerDeps {
  playback: Pick<
    Playback,
    | "togglePlay"
    | "pausePlayback"
    | "stopPlayback"
    | "playNext"
    | "playPrevious"
    | "seekBy"
    | "seekToFraction"
  >;
  /** Whether there is a current track: seeks need one, as the waveform does. */
  hasTrack(): boolean;
  volume(): number;
  setVolume(volume: number): void;
  /** The open flow of the "Open" button. */
  open(): void;
  panelOpen(): boolean;
  closePanel(): void;
}

const ignore = () => {};

/** A volume on the slider's own steps, within its range. */
function sliderVolume(volume: number): number {
  return Math.min(1, Math.max(0, Math.round(volume * 100) / 100));
}

/**
 * Carries out key commands through the operations the view's controls call. Answers whether
 * the key was used, so that an unused key keeps its ordinary effect. While the preferences panel
 * is open only its own key works: the view behind it is out of reach.
 */
export function createKeyRunner(deps: KeyRunnerDeps): (command: KeyCommand) => boolean {
  const { playback } = deps;
  // The volume before the mute key silenced it; none once it is given back.
  let mutedFrom: number | null = null;

  function mute(): boolean {
    const volume = deps.volume();
    if (volume > 0) {
      mutedFrom = volume;
      deps.setVolume(0);
      return true;
    }
    if (mutedFrom === null) return false;
    deps.setVolume(mutedFrom);
    mutedFrom = null;
    return true;
  }

  return (command) => {
    if (deps.panelOpen()) {
      if (command.type !== "closePanel") return false;
      deps.closePanel();
      return true;
    }
    switch (command.type) {
      case "toggle":
        void playback.togglePlay().catch(ignore);
        return true;
      case "pause":
        playback.pausePlayback();
        return true;
      case "stop":
        playback.stopPlayback();
        return true;
      case "next":
        playback.playNext();
        return true;
      case "previous":
        playback.playPrevious();
        return true;
      case "open":
        deps.open();
        return true;
      case "mute":
        return mute();
      case "volumeBy":
        deps.setVolume(sliderVolume(deps.volume() + command.step));
        return true;
      case "seekBy":
        if (!deps.hasTrack()) return false;
        playback.seekBy(command.seconds);
        return true;
      case "seekToFraction":
        if (!deps.hasTrack()) return false;
        playback.seekToFraction(command.fraction);
        return true;
      case "closePanel":
        return false;
    }
  };
}
