import { useSignal } from "@preact/signals";
import { useEffect, useMemo } from "preact/hooks";
import { createDropHandlers, dropActive, openAudioFiles } from "../opening";
import { load } from "../preferences";
import { addTracks, currentTrack, currentTrackId, selectTrack, tracks } from "../queue";
import { NowPlaying } from "./NowPlaying";
import { QueuePanel } from "./QueuePanel";
import { TopBar } from "./TopBar";

async function openIntoQueue(): Promise<void> {
  addTracks(await openAudioFiles());
}

export function MainView() {
  // Read by the preferences panel once it exists; the button already sets it.
  const settingsOpen = useSignal(false);
  const drop = useMemo(() => createDropHandlers(), []);

  useEffect(() => {
    void load();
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
      <audio preload="metadata" />
      <TopBar
        track={track}
        onOpen={open}
        onOpenPreferences={() => {
          settingsOpen.value = true;
        }}
      />
      <section class="playerGrid">
        <NowPlaying track={track} />
        <QueuePanel
          tracks={tracks.value}
          currentTrackId={currentTrackId.value}
          onOpen={open}
          onSelect={selectTrack}
        />
      </section>
      {dropActive.value && <div class="dropHint">Drop to add to the queue</div>}
    </main>
  );
}
