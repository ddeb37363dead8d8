import { useLayoutEffect, useMemo } from "preact/hooks";
import { startApp } from "../app";
import { createDropHandlers, dropActive, openIntoQueue } from "../opening";
import { playback } from "../playback";
import { closeSettings, openSettings, PreferencesPanel, settingsOpen } from "../preferences-panel";
import { currentTrack, currentTrackId, tracks } from "../queue";
import { NowPlaying } from "./NowPlaying";
import { OpeningNotice } from "./OpeningNotice";
import { QueuePanel } from "./QueuePanel";
import { TopBar } from "./TopBar";

export function MainView() {
  const drop = useMemo(() => createDropHandlers(), []);

  // Started as the view is committed, before it is first shown (see startApp).
  useLayoutEffect(() => startApp(), []);

  const open = () => void openIntoQueue();
  const track = currentTrack.value;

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
          tracks={tracks.value}
          currentTrackId={currentTrackId.value}
          onOpen={open}
          onSelect={playback.selectAndPlay}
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
