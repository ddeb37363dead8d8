import { describe, expect, test } from "vitest";
import {
  bitmapSizeOf,
  contentBoxOf,
  parseColour,
  pictureOf,
  placementOf,
  type PageBox,
} from "./placement";

const box: PageBox = { x: 41, y: 322, width: 700, height: 95, radius: 7 };
const cover = (x: number, y: number, width = 10, height = 10): PageBox => ({
  x,
  y,
  width,
  height,
  radius: 0,
});

describe("the visualizer's placement", () => {
  test.each([
    ["spectrum", "spectrum"],
    ["bars", "bars"],
    ["waveform", "waveform"],
    ["something stored long ago", "spectrum"],
  ])("the mode %s shows the %s", (mode, picture) => {
    expect(pictureOf(mode)).toBe(picture);
  });

  const border = { left: 1, top: 1, right: 1, bottom: 1 };
  test("is the box inside the border on whole device pixels, its corners rounded less", () => {
    const canvas = {
      rect: { left: 40.4, top: 321, width: 702.3, height: 97.6 },
      border,
      radius: 8,
    };
    expect(contentBoxOf(canvas, 1)).toEqual({ x: 41, y: 322, width: 701, height: 96, radius: 7 });
    expect(contentBoxOf(canvas, 2)).toEqual({
      x: 41.5,
      y: 322,
      width: 700,
      height: 95.5,
      radius: 7,
    });
    const tiny = { rect: { left: 0, top: 0, width: 1, height: 1 }, border, radius: 0 };
    expect(contentBoxOf(tiny, 1)).toEqual({ x: 1, y: 1, width: 0, height: 0, radius: 0 });
  });

  test("a bitmap of the whole box stands for its device pixels, and is never empty", () => {
    const rect = { left: 0, top: 0, width: 702.7, height: 97.3 };
    expect(bitmapSizeOf({ rect, border, radius: 0 }, 1)).toEqual({ width: 702, height: 97 });
    expect(bitmapSizeOf({ rect, border, radius: 0 }, 2)).toEqual({ width: 702.5, height: 97 });
    const none = { left: 0, top: 0, width: 0, height: 0 };
    expect(bitmapSizeOf({ rect: none, border, radius: 0 }, 2)).toEqual({ width: 0.5, height: 0.5 });
  });

  test.each([
    ["rgba(0, 0, 0, 0.478)", { red: 0, green: 0, blue: 0, alpha: 0.478 }],
    ["rgb(8, 9, 9)", { red: 8, green: 9, blue: 9, alpha: 1 }],
    ["rgb(8 9 9 / 50%)", { red: 8, green: 9, blue: 9, alpha: 0.5 }],
    ["rgba(0, 0, 0, 0)", null],
    ["transparent", null],
    ["color(srgb 1 0 0)", null],
  ])("takes the colour %s as %j", (text, colour) => {
    expect(parseColour(text)).toEqual(colour);
  });

  test("keeps every veil, and the covers that overlap the box, each list within its limit", () => {
    const veil = { red: 0, green: 0, blue: 0, alpha: 0.5 };
    const canvas = { box, drawing: { width: 700, height: 95 }, bitmap: { width: 702, height: 97 } };
    const placement = placementOf(canvas, "bars", true, [
      { veil },
      { cover: cover(0, 0) },
      { cover: cover(700, 400) },
      ...Array.from({ length: 10 }, () => ({ cover: cover(100, 330) })),
    ]);
    expect(placement.veils).toEqual([veil]);
    expect(placement.covers[0]).toEqual(cover(700, 400));
    expect(placement.covers).toHaveLength(8);
    expect([placement.box, placement.picture, placement.live]).toEqual([box, "bars", true]);
  });
});
