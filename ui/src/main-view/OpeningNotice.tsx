import { openingNotice } from "../opening";

/**
 * What the latest request to add files left out, until the user dismisses
 * it or the next request replaces it. A status, so assistive technology reads
 * it out without moving the focus.
 */
export function OpeningNotice() {
  const text = openingNotice.value;
  return (
    <div class="openingNotice" role="status">
      {text !== null && (
        <p data-visualizer-layer="cover">
          <span>{text}</span>
          <button type="button" onClick={() => (openingNotice.value = null)}>
            Dismiss
          </button>
        </p>
      )}
    </div>
  );
}
