/** What a key asks of the player; each is carried out by the operation its control calls. */
export type KeyCommand =
  | { type: "toggle" | "pause" | "stop" | "next" | "previous" | "mute" | "open" }
  | { type: "closePanel" }
  | { type: "seekBy"; seconds: number }
  | { type: "seekToFraction"; fraction: number }
  | { type: "volumeBy"; step: number };

/** The parts of a key press the commands depend on. */
export interface KeyPress {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

/** Seconds an arrow moves the position, and with Shift held. */
export const seekStep = 5;
export const longSeekStep = 30;
/** What an up or down arrow changes the volume by. */
export const volumeStep = 0.05;

// The desktop's media keys, as the web view names them. The play key of most keyboards is a
// play/pause key, so it toggles as the desktop's play/pause does.
const mediaKeys: Record<string, KeyCommand> = {
  MediaPlayPause: { type: "toggle" },
  MediaPlay: { type: "toggle" },
  MediaPause: { type: "pause" },
  MediaStop: { type: "stop" },
  MediaTrackNext: { type: "next" },
  MediaTrackPrevious: { type: "previous" },
};

function arrowCommand(key: string, shift: boolean): KeyCommand | null {
  const seconds = shift ? longSeekStep : seekStep;
  switch (key) {
    case "ArrowLeft":
      return { type: "seekBy", seconds: -seconds };
    case "ArrowRight":
      return { type: "seekBy", seconds };
    case "ArrowUp":
      return shift ? null : { type: "volumeBy", step: volumeStep };
    case "ArrowDown":
      return shift ? null : { type: "volumeBy", step: -volumeStep };
    default:
      return null;
  }
}

/**
 * The command of a key in the main view, or none. Keys held with Alt or the Super key belong to
 * the desktop and the menus, and Ctrl only opens files, so the window's own accelerators keep
 * working.
 */
export function commandForKey(press: KeyPress): KeyCommand | null {
  const { key } = press;
  const media = mediaKeys[key];
  if (media) return media;
  if (press.altKey || press.metaKey) return null;
  if (press.ctrlKey) return key === "o" || key === "O" ? { type: "open" } : null;
  const arrow = arrowCommand(key, press.shiftKey);
  if (arrow) return arrow;
  if (/^[0-9]$/.test(key)) return { type: "seekToFraction", fraction: Number(key) / 10 };
  switch (key) {
    case " ":
      return { type: "toggle" };
    case "Home":
      return { type: "seekToFraction", fraction: 0 };
    case "m":
    case "M":
      return { type: "mute" };
    case "n":
    case "N":
      return { type: "next" };
    case "p":
    case "P":
      return { type: "previous" };
    case "Escape":
      return { type: "closePanel" };
    default:
      return null;
  }
}
