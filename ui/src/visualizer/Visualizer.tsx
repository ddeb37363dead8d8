import { useEffect, useRef } from "preact/hooks";
import { invoke } from "../bridge";
import { createScope } from "../shared";
import { visualizerDescription } from "./description";
import type { HostAnalyser } from "./host-analyser";
import {
  bitmapSizeOf,
  borderBoxOf,
  contentBoxOf,
  parseColour,
  pictureOf,
  placementOf,
  type Layer,
  type Measured,
} from "./placement";

export interface VisualizerProps {
  analyser: HostAnalyser | null;
  mode: string;
  active: boolean;
}

/** The hidden text that describes the picture; the card refers to it. */
export const visualizerDescriptionId = "visualizerDescription";

/** What the page shows over the visualizer carries this attribute: "veil" or "cover". */
const layerAttribute = "data-visualizer-layer";

function measure(element: Element): Measured {
  const style = getComputedStyle(element);
  const px = (value: string) => parseFloat(value) || 0;
  return {
    rect: element.getBoundingClientRect(),
    border: {
      left: px(style.borderLeftWidth),
      top: px(style.borderTopWidth),
      right: px(style.borderRightWidth),
      bottom: px(style.borderBottomWidth),
    },
    radius: px(style.borderTopLeftRadius),
  };
}

function layersOver(document: Document): Layer[] {
  const layers: Layer[] = [];
  for (const element of document.querySelectorAll(`[${layerAttribute}]`)) {
    if (element.getAttribute(layerAttribute) === "cover") {
      layers.push({ cover: borderBoxOf(measure(element)) });
    } else {
      const veil = parseColour(getComputedStyle(element).backgroundColor);
      if (veil) layers.push({ veil });
    }
  }
  return layers;
}

const ignore = () => {};

/**
 * The live picture of the sound. The window draws it over this canvas's box, from the host's
 * frames of what is heard, so a frame costs the page nothing; the page tells the window where
 * the box is, which picture to show, whether something plays, and what lies over the box. It
 * tells again whenever any of that changes, and only then.
 */
export function Visualizer({ analyser, mode, active }: VisualizerProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const scope = createScope();
    const picture = pictureOf(mode);
    const live = active && analyser !== null;
    let told = "";
    let pending = 0;
    const tell = () => {
      pending = 0;
      const measured = measure(canvas);
      const ratio = window.devicePixelRatio || 1;
      const placement = placementOf(
        {
          box: contentBoxOf(measured, ratio),
          drawing: { width: canvas.clientWidth, height: canvas.clientHeight },
          bitmap: bitmapSizeOf(measured, ratio),
        },
        picture,
        live,
        layersOver(canvas.ownerDocument),
      );
      const text = JSON.stringify(placement);
      if (text === told) return;
      told = text;
      void invoke("visualizer|show", placement).catch(ignore);
    };
    // Measured on the next frame, once whatever moved it is laid out.
    const soon = () => {
      if (!pending) pending = requestAnimationFrame(tell);
    };
    scope.add(() => cancelAnimationFrame(pending));

    const sizes = new ResizeObserver(soon);
    sizes.observe(canvas);
    sizes.observe(canvas.ownerDocument.documentElement);
    scope.add(() => sizes.disconnect());
    // Layers come and go, and rows above the box may move it without resizing it.
    const changes = new MutationObserver(soon);
    changes.observe(canvas.ownerDocument.body, { childList: true, subtree: true });
    scope.add(() => changes.disconnect());
    tell();
    return scope.dispose;
  }, [analyser, mode, active]);

  // The moving picture has nothing to read, so it stays out of the reading order; its
  // description is the card's. A hidden element takes no row of the card's grid.
  return (
    <>
      <canvas ref={canvasRef} class="visualizer" aria-hidden="true" />
      <span id={visualizerDescriptionId} hidden>
        {visualizerDescription(mode)}
      </span>
    </>
  );
}
