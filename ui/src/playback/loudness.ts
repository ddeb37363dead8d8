import { effect, type ReadonlySignal } from "@preact/signals";
import { invoke } from "../bridge";
import type { ArgsOf } from "../bridge/commands";
import type { Scope } from "../shared";

type LoudnessMode = ArgsOf<"media|loudness">["mode"];
const modes: readonly LoudnessMode[] = ["off", "track", "album"];

/** A stored mode the engine knows; anything else evens nothing out. */
export function loudnessModeOf(stored: string): LoudnessMode {
  return modes.find((mode) => mode === stored) ?? "off";
}

/** Tells the engine how to even out loudness now and whenever the preference changes. */
export function followLoudness(preference: ReadonlySignal<string>, scope: Scope): void {
  scope.add(
    effect(() => {
      void invoke("media|loudness", { mode: loudnessModeOf(preference.value) }).catch(() => {});
    }),
  );
}
