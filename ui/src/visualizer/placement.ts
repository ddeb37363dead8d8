import type { ArgsOf } from "../bridge/commands";

/** What the window is told of the visualizer: where it is, what it shows, what lies over it. */
export type Placement = ArgsOf<"visualizer|show">;
export type PageBox = Placement["box"];
export type PageSize = Placement["bitmap"];
export type PageColour = Placement["veils"][number];
export type VisualizerPicture = Placement["picture"];

/** "waveform" and "bars" are their own pictures; anything else is the spectrum. */
export function pictureOf(mode: string): VisualizerPicture {
  return mode === "waveform" || mode === "bars" ? mode : "spectrum";
}

/** An element's border box in viewport pixels, its border widths and its corner radius. */
export interface Measured {
  rect: Pick<DOMRectReadOnly, "left" | "top" | "width" | "height">;
  border: { left: number; top: number; right: number; bottom: number };
  radius: number;
}

/**
 * The box inside the border, with the radius its inner corners keep, its edges on the device
 * pixels the page shows the canvas's picture between.
 */
export function contentBoxOf({ rect, border, radius }: Measured, pixelRatio: number): PageBox {
  const snap = (value: number) => Math.round(value * pixelRatio) / pixelRatio;
  const left = snap(rect.left + border.left);
  const top = snap(rect.top + border.top);
  const right = snap(rect.left + rect.width - border.right);
  const bottom = snap(rect.top + rect.height - border.bottom);
  return {
    x: left,
    y: top,
    width: Math.max(0, right - left),
    height: Math.max(0, bottom - top),
    radius: Math.max(0, radius - Math.max(border.left, border.top)),
  };
}

/** The size in CSS pixels that a canvas's bitmap of the whole box stands for, never empty. */
export function bitmapSizeOf({ rect }: Measured, pixelRatio: number): PageSize {
  return {
    width: Math.max(1, Math.floor(rect.width * pixelRatio)) / pixelRatio,
    height: Math.max(1, Math.floor(rect.height * pixelRatio)) / pixelRatio,
  };
}

/** The whole border box, as a layer over the visualizer covers it. */
export function borderBoxOf({ rect, radius }: Measured): PageBox {
  return { x: rect.left, y: rect.top, width: rect.width, height: rect.height, radius };
}

const colourPattern =
  /^rgba?\(\s*([\d.]+)[,\s]+([\d.]+)[,\s]+([\d.]+)(?:\s*[,/]\s*([\d.]+)(%?))?\s*\)$/;

/** A computed CSS colour as the window takes it; null when it is not one or is see-through. */
export function parseColour(text: string): PageColour | null {
  const match = colourPattern.exec(text.trim());
  if (!match) return null;
  const [, red, green, blue, alpha, percent] = match;
  const channel = (value: string | undefined) => Math.min(255, Math.max(0, Number(value)));
  const opacity = alpha === undefined ? 1 : Number(alpha) / (percent ? 100 : 1);
  const colour = {
    red: channel(red),
    green: channel(green),
    blue: channel(blue),
    alpha: Math.min(1, Math.max(0, opacity)),
  };
  return colour.alpha > 0 ? colour : null;
}

/** Whether two boxes share any area. */
export function overlaps(a: PageBox, b: PageBox): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/** How many layers the window takes, as its table says. */
export const layerLimit = 8;

/** A layer the page shows above the visualizer: a see-through backdrop, or a box it covers. */
export type Layer = { veil: PageColour } | { cover: PageBox };

/** What the window is told, from what was measured; layers that miss the box are left out. */
export function placementOf(
  canvas: Pick<Placement, "box" | "drawing" | "bitmap">,
  picture: VisualizerPicture,
  live: boolean,
  layers: readonly Layer[],
): Placement {
  const { box } = canvas;
  const veils: PageColour[] = [];
  const covers: PageBox[] = [];
  for (const layer of layers) {
    if ("veil" in layer) veils.push(layer.veil);
    else if (overlaps(layer.cover, box)) covers.push(layer.cover);
  }
  return {
    ...canvas,
    picture,
    live,
    veils: veils.slice(0, layerLimit),
    covers: covers.slice(0, layerLimit),
  };
}
