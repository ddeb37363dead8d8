import { RotateCcw } from "lucide-preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { useApp } from "../app";
import { trappedFocus } from "../keyboard";
import { loudnessModes, resetDisplay, themeChoices, visualizerModes } from "./choices";

export interface PreferencesPanelProps {
  onClose(): void;
}

interface SwitchRowProps {
  title: string;
  description: string;
  on: boolean;
  onToggle(): void;
}

function SwitchRow({ title, description, on, onToggle }: SwitchRowProps) {
  return (
    <div class="settingsRow">
      <div>
        <strong>{title}</strong>
        <small>{description}</small>
      </div>
      <button
        type="button"
        class={on ? "toggle on" : "toggle"}
        aria-pressed={on}
        aria-label={title}
        onClick={onToggle}
      >
        <span />
      </button>
    </div>
  );
}

/** Tab and Shift+Tab go round the panel's controls and never leave it while it is open. */
function keepTabInside(event: KeyboardEvent): void {
  if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
  const panel = event.currentTarget;
  if (!(panel instanceof HTMLElement)) return;
  const controls = [...panel.querySelectorAll<HTMLElement>("button")];
  if (controls.length === 0) return;
  event.preventDefault();
  const current = controls.indexOf(document.activeElement as HTMLElement);
  controls[trappedFocus(controls.length, current, event.shiftKey)]?.focus();
}

/**
 * The display preferences; every choice takes effect and is kept at once. Opening moves the
 * focus to its close button; closing gives it back to what had it, the button that opened it.
 */
export function PreferencesPanel({ onClose }: PreferencesPanelProps) {
  const { preferencesStore, set } = useApp().preferences;
  const {
    theme,
    visualizerMode,
    reduceMotion,
    purrBetweenSongs,
    keepQueue,
    evenLoudness,
    shuffle,
  } = preferencesStore;
  const closeRef = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => {
    const opener = document.activeElement;
    closeRef.current?.focus();
    return () => {
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, []);
  return (
    <div class="settingsScrim" data-visualizer-layer="veil" onClick={onClose}>
      <section
        class="settingsPanel"
        role="dialog"
        aria-modal="true"
        aria-labelledby="preferencesTitle"
        data-visualizer-layer="cover"
        onClick={(event) => event.stopPropagation()}
        onKeyDown={keepTabInside}
      >
        <div class="panelHeader">
          <div>
            <h2 id="preferencesTitle">Preferences</h2>
            <p>Theme, motion, and visualization.</p>
          </div>
          <button
            ref={closeRef}
            type="button"
            class="iconButton"
            aria-label="Close preferences"
            onClick={onClose}
          >
            x
          </button>
        </div>
        <div class="settingsSection">
          <h3>Theme</h3>
          <div class="choiceGrid">
            {themeChoices.map(({ id, label, hint, Icon }) => (
              <button
                key={id}
                type="button"
                class={theme.value === id ? "choice selected" : "choice"}
                aria-pressed={theme.value === id}
                onClick={() => set("theme", id)}
              >
                <Icon size={16} />
                <span>
                  <strong>{label}</strong>
                  <small>{hint}</small>
                </span>
              </button>
            ))}
          </div>
        </div>
        <div class="settingsSection">
          <h3>Visualizer</h3>
          <div class="segmented">
            {visualizerModes.map(({ id, label, Icon }) => (
              <button
                key={id}
                type="button"
                class={visualizerMode.value === id ? "selected" : undefined}
                aria-pressed={visualizerMode.value === id}
                onClick={() => set("visualizerMode", id)}
              >
                <Icon size={16} />
                {label}
              </button>
            ))}
          </div>
        </div>
        <div class="settingsSection">
          <h3>Even loudness</h3>
          <div class="segmented loudness">
            {loudnessModes.map(({ id, label }) => (
              <button
                key={id}
                type="button"
                class={evenLoudness.value === id ? "selected" : undefined}
                aria-pressed={evenLoudness.value === id}
                onClick={() => set("evenLoudness", id)}
              >
                {label}
              </button>
            ))}
          </div>
        </div>
        <SwitchRow
          title="Reduce motion"
          description="Calms transitions and visual pulse."
          on={reduceMotion.value}
          onToggle={() => set("reduceMotion", !reduceMotion.value)}
        />
        <SwitchRow
          title="Quorl between songs"
          description="Plays the bundled purr bumper before the next queued track."
          on={purrBetweenSongs.value}
          onToggle={() => set("purrBetweenSongs", !purrBetweenSongs.value)}
        />
        <SwitchRow
          title="Keep the queue"
          description="Opens the queue where it was left at the next start."
          on={keepQueue.value}
          onToggle={() => set("keepQueue", !keepQueue.value)}
        />
        <SwitchRow
          title="Shuffle"
          description="Plays the queue in a new order each round."
          on={shuffle.value}
          onToggle={() => set("shuffle", !shuffle.value)}
        />
        <button type="button" class="secondaryButton" onClick={() => resetDisplay(set)}>
          <RotateCcw size={16} />
          Reset display
        </button>
      </section>
    </div>
  );
}
