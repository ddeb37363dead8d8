import { FolderOpen, Settings } from "lucide-preact";
import { trackTitle, type Track } from "../queue";

export interface TopBarProps {
  track: Track | null;
  onOpen(): void;
  onOpenPreferences(): void;
}

export function TopBar({ track, onOpen, onOpenPreferences }: TopBarProps) {
  return (
    <header class="topBar">
      <div class="brandMark" aria-hidden="true">
        <span class="paw">♪</span>
      </div>
      <div class="brandText">
        <h1>Quorl Player</h1>
        <p>{track ? trackTitle(track) : "Local files. Cat energy. Real playback."}</p>
      </div>
      <div class="topActions">
        <button type="button" class="secondaryButton" onClick={onOpen}>
          <FolderOpen size={17} />
          Open
        </button>
        <button
          type="button"
          class="iconButton"
          aria-label="Open preferences"
          onClick={onOpenPreferences}
        >
          <Settings size={18} />
        </button>
      </div>
    </header>
  );
}
