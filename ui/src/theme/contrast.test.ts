import { describe, expect, test } from "vitest";
import tokensCss from "./tokens.css?raw";

// Small muted text (queue positions and durations, "err", the time labels) must stay readable:
// a WCAG contrast of 4.5:1 at least against what lies behind it, in every theme. The colours are
// read from the style sheet's own tokens, so changing a token is checked here too.

type Rgb = readonly [number, number, number];
type Tokens = Record<string, string>;

function declarations(block: string): Tokens {
  return Object.fromEntries(
    [...block.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map(([, name = "", value = ""]) => [
      name,
      value.trim(),
    ]),
  );
}

// The token rules by selector; the rules inside the dark-appearance query come separately.
function rules(css: string): Record<string, Tokens> {
  return Object.fromEntries(
    [...css.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map(([, selector = "", block = ""]) => [
      selector.replace(/\/\*[\s\S]*?\*\//g, "").trim(),
      declarations(block),
    ]),
  );
}

const [always, darkQuery] = tokensCss.split("@media (prefers-color-scheme: dark)");
const sheet = rules(always ?? "");
const dark = rules(darkQuery ?? "");
const ambrix = sheet[":root"] ?? {};
const nativeLight = { ...ambrix, ...sheet[':root[data-theme="native"]'] };
const nativeDark = { ...nativeLight, ...dark[':root[data-theme="native"]'] };

function rgb(value: string): Rgb {
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(value);
  if (!hex) throw new Error(`not a #rrggbb colour: ${value}`);
  return [parseInt(hex[1]!, 16), parseInt(hex[2]!, 16), parseInt(hex[3]!, 16)];
}

function token(theme: Tokens, name: string): Rgb {
  const value = theme[name];
  if (value === undefined) throw new Error(`no ${name}`);
  return rgb(value);
}

// color-mix(in srgb, a share%, b); a mix with transparent over a backdrop is the same sum.
function mix(a: Rgb, share: number, b: Rgb): Rgb {
  const part = (i: 0 | 1 | 2) => a[i] * share + b[i] * (1 - share);
  return [part(0), part(1), part(2)];
}

function linear(channel: number): number {
  const c = channel / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

function luminance([r, g, b]: Rgb): number {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function contrast(a: Rgb, b: Rgb): number {
  const [light, darker] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light! + 0.05) / (darker! + 0.05);
}

describe("contrast", () => {
  test.each([
    ["#000000", "#ffffff", 21],
    ["#ffffff", "#000000", 21],
    ["#777777", "#ffffff", 4.48],
    ["#595959", "#ffffff", 7.0],
    ["#808080", "#808080", 1],
  ])("%s on %s is %s:1", (text, surface, ratio) => {
    expect(contrast(rgb(text), rgb(surface))).toBeCloseTo(ratio, 2);
  });
});

// What lies behind each small muted text, as queue.css, shell.css and the card's rule paint it.
const surfaces: [string, string, (t: Tokens) => Rgb][] = [
  ["--text-subtle", "a queue entry", (t) => token(t, "--bg-elevated")],
  [
    "--text-subtle",
    "the current queue entry",
    (t) => mix(token(t, "--accent"), 0.12, token(t, "--bg-elevated")),
  ],
  [
    "--text-muted",
    "the card over the window's darker backdrop",
    (t) => mix(token(t, "--bg-surface"), 0.92, token(t, "--bg-base")),
  ],
  [
    "--text-muted",
    "the card over the window's lighter backdrop",
    (t) =>
      mix(
        token(t, "--bg-surface"),
        0.92,
        mix(token(t, "--bg-base"), 0.86, token(t, "--bg-elevated")),
      ),
  ],
];

describe.each([
  ["ambrix", ambrix],
  ["native, light", nativeLight],
  ["native, dark", nativeDark],
])("muted small text in %s", (_theme, tokens) => {
  test.each(surfaces)("%s on %s reaches 4.5:1", (text, _surface, behind) => {
    expect(contrast(token(tokens, text), behind(tokens))).toBeGreaterThanOrEqual(4.5);
  });
});

// What lies behind the focus ring: the window, the card and the queue panel, the panel over the
// dimmed window, and, inside a queue row, the row itself, current or not.
const ringSurfaces: [string, (t: Tokens) => Rgb][] = [
  ["the window", (t) => token(t, "--bg-base")],
  ["the card and the queue panel", (t) => token(t, "--bg-surface")],
  ["a queue entry", (t) => token(t, "--bg-elevated")],
  ["the preferences panel", (t) => token(t, "--bg-overlay")],
  ["the current queue entry", (t) => mix(token(t, "--accent"), 0.12, token(t, "--bg-elevated"))],
];

describe.each([
  ["ambrix", ambrix],
  ["native, light", nativeLight],
  ["native, dark", nativeDark],
])("the focus ring in %s", (_theme, tokens) => {
  test.each(ringSurfaces)("on %s reaches 3:1", (_surface, behind) => {
    expect(contrast(token(tokens, "--focus-ring"), behind(tokens))).toBeGreaterThanOrEqual(3);
  });
});

test("each theme has tokens of its own", () => {
  expect(nativeDark["--bg-base"]).not.toBe(nativeLight["--bg-base"]);
  expect(nativeLight["--bg-base"]).not.toBe(ambrix["--bg-base"]);
});
