import { useMemo } from "preact/hooks";
import { useApp } from "../app";
import { acceptDroppedFiles, createDropHandlers, dropActive } from "../opening";
import { closeSettings, openSettings, PreferencesPanel, settingsOpen } from "../preferences-panel";
import { NowPlaying } from "./NowPlaying";
import { OpeningNotice } from "./OpeningNotice";
import { QueuePanel } from "./QueuePanel";
import { TopBar } from "./TopBar";

export function MainView() {
  const app = useApp();
  const { queue, playback } = app;
  const drop = useMemo(
    () => createDropHandlers(dropActive, (files) => acceptDroppedFiles(files, queue)),
    [queue],
  );

  const open = () => void app.openIntoQueue();
  const track = queue.currentTrack.value;

  return (
    <main
      class={dropActive.value ? "appShell dropActive" : "appShell"}
      onDragOver={drop.onDragOver}
      onDragLeave={drop.onDragLeave}
      onDrop={drop.onDrop}
    >
      <TopBar track={track} onOpen={open} onOpenPreferences={openSettings} />
      <section class="playerGrid">
        <NowPlaying track={track} />
        <QueuePanel
          tracks={queue.tracks.value}
          currentTrackId={queue.currentTrackId.value}
          onOpen={open}
          onSelect={playback.selectAndPlay}
          onRemove={playback.removeEntry}
        />
      </section>
      <OpeningNotice />
      {dropActive.value && (
        <div class="dropHint" data-visualizer-layer="veil">
          <span data-visualizer-layer="cover">Drop to add to the queue</span>
        </div>
      )}
      {settingsOpen.value && <PreferencesPanel onClose={closeSettings} />}
    </main>
  );
}
