import { useApp } from "../app";
import { trackTitle, type Track } from "../queue";
import { placeholderPeaks, Timeline } from "../timeline";
import { Visualizer, visualizerDescriptionId } from "../visualizer";
import { CatDisc } from "./CatDisc";
import { PurrActions } from "./PurrActions";
import { ShuffleSwitch } from "./ShuffleSwitch";
import { coverUrl, trackSubtitle } from "./track-text";
import { Transport } from "./Transport";
import { VolumeControl } from "./VolumeControl";

export interface NowPlayingProps {
  track: Track | null;
}

export function NowPlaying({ track }: NowPlayingProps) {
  const { playback, preferences } = useApp();
  const { preferencesStore, set } = preferences;
  const betweenSongs = preferencesStore.purrBetweenSongs.value;
  const shuffle = preferencesStore.shuffle.value;
  return (
    <section class="nowPlaying" aria-label="Now playing" aria-describedby={visualizerDescriptionId}>
      <div class="albumBadge">
        <CatDisc cover={coverUrl(track)} />
      </div>
      <div class="trackMeta">
        <span class="eyebrow">Now Playing</span>
        <h2>{track ? trackTitle(track) : "Drop audio files here"}</h2>
        <p>{trackSubtitle(track)}</p>
      </div>
      <Visualizer
        analyser={playback.analyser.value}
        mode={preferencesStore.visualizerMode.value}
        active={playback.heard.value}
      />
      <Timeline
        peaks={track?.decoded?.peaks ?? placeholderPeaks}
        progress={playback.progress.value}
        position={playback.position.value}
        duration={playback.duration.value}
        playing={playback.heard.value}
        seek={track ? playback.seekToFraction : null}
      />
      <div class="transportRow">
        <Transport
          playing={playback.heard.value}
          onPrevious={playback.playPrevious}
          onTogglePlay={() => void playback.togglePlay()}
          onNext={playback.playNext}
        />
        <ShuffleSwitch on={shuffle} onToggle={() => set("shuffle", !shuffle)} />
      </div>
      <PurrActions
        betweenSongs={betweenSongs}
        onPurr={() => void playback.playPurrBumper()}
        onToggleBetweenSongs={() => set("purrBetweenSongs", !betweenSongs)}
      />
      <VolumeControl
        volume={preferencesStore.volume.value}
        onChange={(volume) => set("volume", volume)}
      />
    </section>
  );
}
