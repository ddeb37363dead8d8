import { Activity, ChartColumn, Monitor, Palette, Waves } from "lucide-preact";
import type { Preferences } from "../preferences";

export const themeChoices = [
  { id: "ambrix", label: "Ambrix", hint: "Dark amber studio colors", Icon: Palette },
  { id: "native", label: "OS Default", hint: "Follows system light/dark", Icon: Monitor },
] as const;

export const visualizerModes = [
  { id: "spectrum", label: "Spectrum", Icon: Activity },
  { id: "bars", label: "Bars", Icon: ChartColumn },
  { id: "waveform", label: "Scope", Icon: Waves },
] as const;

export const loudnessModes = [
  { id: "off", label: "Off" },
  { id: "track", label: "Per track" },
  { id: "album", label: "Per album" },
] as const;

type Setter = <K extends keyof Preferences>(key: K, value: Preferences[K]) => void;

/** The display preferences back to their defaults, in this order; the volume stays. */
export function resetDisplay(set: Setter): void {
  set("theme", "ambrix");
  set("visualizerMode", "spectrum");
  set("reduceMotion", false);
  set("purrBetweenSongs", false);
}
