import { h, type VNode } from "preact";
import { renderToString } from "preact-render-to-string";
import { describe, expect, test } from "vitest";
import type { Track } from "../queue";
import { Timeline } from "../timeline";
import { PurrActions } from "./PurrActions";
import { QueuePanel } from "./QueuePanel";
import { Transport } from "./Transport";
import { VolumeControl } from "./VolumeControl";

// What assistive technology reads of the view's controls: each control's role, name and state,
// as the drawn markup carries them.

type Attributes = Record<string, string>;

/** The start tags of the markup with their attributes, in document order. */
function elementsOf<P>(node: VNode<P>): { tag: string; attributes: Attributes }[] {
  const html = renderToString(node);
  return [...html.matchAll(/<(\w+)((?:\s+[\w-]+(?:="[^"]*")?)*)\s*\/?>/g)].map(
    ([, tag = "", rest = ""]) => ({
      tag,
      attributes: Object.fromEntries(
        [...rest.matchAll(/([\w-]+)(?:="([^"]*)")?/g)].map(([, name = "", value = ""]) => [
          name,
          value,
        ]),
      ),
    }),
  );
}

function withAttribute<P>(node: VNode<P>, name: string, value: string): Attributes[] {
  return elementsOf(node)
    .map((element) => element.attributes)
    .filter((attributes) => attributes[name] === value);
}

const noop = () => {};
const track = (id: string, extra: Partial<Track> = {}): Track => ({
  id,
  name: id,
  status: "idle",
  ...extra,
});

describe("the seek bar", () => {
  const timeline = (seek: ((fraction: number) => void) | null) =>
    h(Timeline, {
      peaks: [0.5, 0.5],
      progress: 0.3,
      position: 83.4,
      duration: 296.2,
      playing: true,
      seek,
    });

  test("with a current track it is a slider with its range, value and value text", () => {
    const [slider, ...others] = withAttribute(timeline(noop), "role", "slider");
    expect(others).toEqual([]);
    expect(slider).toMatchObject({
      tabindex: "0",
      "aria-label": "Seek through track",
      "aria-valuemin": "0",
      "aria-valuemax": "296",
      "aria-valuenow": "83",
      "aria-valuetext": "1:23 of 4:56",
    });
  });

  test("without one it is no control", () => {
    expect(withAttribute(timeline(null), "role", "slider")).toEqual([]);
    expect(withAttribute(timeline(null), "tabindex", "0")).toEqual([]);
  });
});

describe("the queue", () => {
  const tracks = [
    track("a", { status: "ready", decoded: { duration: 83, peaks: [] } }),
    track("b", { status: "error" }),
    track("c", { status: "loading" }),
  ];
  const panel = (currentTrackId: string | null, list = tracks) =>
    h(QueuePanel, {
      tracks: list,
      currentTrackId,
      onOpen: noop,
      onSelect: noop,
      onRemove: noop,
    });

  test("is a list whose rows are named by title and length and tell which is current", () => {
    expect(withAttribute(panel("b"), "role", "listbox")).toHaveLength(1);
    const rows = withAttribute(panel("b"), "role", "option");
    expect(rows.map((row) => [row["aria-label"], row["aria-selected"]])).toEqual([
      ["a, 1:23", "false"],
      ["b, error", "true"],
      ["c, scanning", "false"],
    ]);
    expect(rows.map((row) => row["aria-current"])).toEqual([undefined, "true", undefined]);
  });

  test.each([
    { current: "b", tabindex: ["-1", "0", "-1"] },
    { current: null, tabindex: ["0", "-1", "-1"] },
  ])("Tab reaches one row, the current one ($current), the arrows the others", (row) => {
    const rows = withAttribute(panel(row.current), "role", "option");
    expect(rows.map((option) => option.tabindex)).toEqual(row.tabindex);
  });

  test("an empty queue has no list, only its open button", () => {
    expect(withAttribute(panel(null, []), "role", "listbox")).toEqual([]);
    expect(withAttribute(panel(null, []), "class", "emptyQueue")).toHaveLength(1);
  });
});

describe("the card's controls", () => {
  test.each([
    { playing: false, name: "Play" },
    { playing: true, name: "Pause" },
  ])("the play button is named $name while playing is $playing", ({ playing, name }) => {
    const node = h(Transport, { playing, onPrevious: noop, onTogglePlay: noop, onNext: noop });
    const names = elementsOf(node)
      .filter((element) => element.tag === "button")
      .map((element) => element.attributes["aria-label"]);
    expect(names).toEqual(["Previous track", name, "Next track"]);
  });

  test.each([true, false])("the purr switch tells its pressed state (%s)", (betweenSongs) => {
    const node = h(PurrActions, { betweenSongs, onPurr: noop, onToggleBetweenSongs: noop });
    const pressed = elementsOf(node)
      .filter((element) => element.tag === "button")
      .map((element) => element.attributes["aria-pressed"]);
    expect(pressed).toEqual([undefined, String(betweenSongs)]);
  });

  test("the volume slider is named and tells its value in percent", () => {
    const [slider] = withAttribute(
      h(VolumeControl, { volume: 0.62, onChange: noop }),
      "type",
      "range",
    );
    expect(slider).toMatchObject({
      "aria-label": "Volume",
      "aria-valuetext": "62 %",
      value: "0.62",
    });
  });
});
