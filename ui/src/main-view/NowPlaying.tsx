import { playback } from "../playback";
import { preferencesStore, set } from "../preferences";
import type { Track } from "../queue";
import { placeholderPeaks, Timeline } from "../timeline";
import { Visualizer } from "../visualizer";
import { PurrActions } from "./PurrActions";
import { Transport } from "./Transport";
import { VolumeControl } from "./VolumeControl";

export const formatsHint =
  "MP3, WAV, FLAC, AIFF, OGG, M4A, AAC, Opus, and WebM where the platform decoder supports them.";

export interface NowPlayingProps {
  track: Track | null;
}

export function NowPlaying({ track }: NowPlayingProps) {
  const betweenSongs = preferencesStore.purrBetweenSongs.value;
  return (
    <section class="nowPlaying">
      <div class="albumBadge">
        <div class="catDisc">
          <span class="ear left" />
          <span class="ear right" />
          <span class="note">♪</span>
        </div>
      </div>
      <div class="trackMeta">
        <span class="eyebrow">Now Playing</span>
        <h2>{track ? track.name : "Drop audio files here"}</h2>
        {/* Picked and dropped files have no path to show. */}
        <p>{track?.path ?? formatsHint}</p>
      </div>
      <Visualizer
        analyser={playback.analyser.value}
        mode={preferencesStore.visualizerMode.value}
        active={playback.playing.value}
      />
      <Timeline
        peaks={track?.decoded?.peaks ?? placeholderPeaks}
        progress={playback.progress.value}
        position={playback.position.value}
        duration={playback.duration.value}
        seek={track ? playback.seekToFraction : null}
      />
      <Transport
        playing={playback.playing.value}
        onPrevious={playback.playPrevious}
        onTogglePlay={() => void playback.togglePlay()}
        onNext={playback.playNext}
      />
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
