import { playback } from "../playback";
import { preferencesStore, set } from "../preferences";
import type { Track } from "../queue";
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
      {/* Holds the card's flexible row until the visualizer draws into it. */}
      <canvas class="visualizer" aria-label="Audio visualization" />
      {/* The waveform and time rows' place. */}
      <div class="timeline" />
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
