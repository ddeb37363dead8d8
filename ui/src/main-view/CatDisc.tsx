import { useState } from "preact/hooks";

export interface CatDiscProps {
  /** The track's cover, shown as the disc's label inside its rim; null shows the note. */
  cover: string | null;
}

export function CatDisc({ cover }: CatDiscProps) {
  // A cover that will not load (its file gone since) leaves the plain disc.
  const [failed, setFailed] = useState<string | null>(null);
  const shown = cover !== null && cover !== failed ? cover : null;
  return (
    <div class={shown ? "catDisc withCover" : "catDisc"}>
      {/* First, so the ears stand over the cover as they stand over the disc. */}
      {shown && (
        <img
          class="coverArt"
          src={shown}
          alt=""
          draggable={false}
          onError={() => setFailed(shown)}
        />
      )}
      <span class="ear left" />
      <span class="ear right" />
      {!shown && <span class="note">♪</span>}
    </div>
  );
}
