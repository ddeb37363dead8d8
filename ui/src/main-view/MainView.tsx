import { useLayoutEffect, useMemo } from "preact/hooks";
import { launchRequests, startLaunchRequests } from "../launch";
import { keepQueue } from "../kept-queue";
import { startMediaControls } from "../media-controls";
import { createDropHandlers, dropActive, openIntoQueue, startOpening } from "../opening";
import { playback, startBackgroundAnalysis, startEvenLoudness } from "../playback";
import { load } from "../preferences";
import { closeSettings, openSettings, PreferencesPanel, settingsOpen } from "../preferences-panel";
import { currentTrack, currentTrackId, tracks } from "../queue";
import { createScope } from "../shared";
import { startHostAnalyser } from "../visualizer";
import { NowPlaying } from "./NowPlaying";
import { QueuePanel } from "./QueuePanel";
import { TopBar } from "./TopBar";

export function MainView() {
  const drop = useMemo(() => createDropHandlers(), []);

  // Started as the view is committed, before it is first shown: an event the
  // host sends once the window shows the view (a drag already over it, a
  // request from the desktop) finds its listener.
  useLayoutEffect(() => {
    void load();
    const scope = createScope();
    startLaunchRequests(launchRequests, scope, keepQueue(scope));
    startMediaControls(scope);
    startHostAnalyser(scope);
    startOpening(scope);
    startBackgroundAnalysis(scope);
    startEvenLoudness(scope);
    return scope.dispose;
  }, []);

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
      {dropActive.value && (
        <div class="dropHint" data-visualizer-layer="veil">
          <span data-visualizer-layer="cover">Drop to add to the queue</span>
        </div>
      )}
      {settingsOpen.value && <PreferencesPanel onClose={closeSettings} />}
    </main>
  );
}
