import { describe, expect, test, vi } from "vitest";
import { installFakeStoreHost } from "../../test/fake-host";
import {
  defaultPreferences,
  mergeStoredPreferences,
  preferenceKeys,
  sanitizeVolume,
  toRecord,
} from "./record";
import { createPreferences } from "./store";

/** The root element as far as the preferences touch it. */
function stubDocument(): Map<string, string> {
  const attributes = new Map<string, string>();
  vi.stubGlobal("document", {
    documentElement: { setAttribute: (name: string, value: string) => attributes.set(name, value) },
  });
  return attributes;
}

function stubWebStorage(items: Record<string, string> = {}): Map<string, string> {
  const stored = new Map(Object.entries(items));
  vi.stubGlobal("localStorage", {
    getItem: (key: string) => stored.get(key) ?? null,
    setItem: (key: string, value: string) => void stored.set(key, value),
  });
  return stored;
}

const snapshot = (service: ReturnType<typeof createPreferences>) => ({
  ...Object.fromEntries(
    preferenceKeys.map((key) => [key, service.preferencesStore[key].value] as const),
  ),
  loaded: service.preferencesStore.loaded.value,
});

describe("sanitizeVolume", () => {
  test.each([
    [0.4, 0.4],
    [0, 0],
    [1, 1],
    [1.7, 1],
    [-3, 0],
    ["0.5", 0.85],
    [undefined, 0.85],
    [null, 0.85],
    [Number.NaN, 0.85],
    [Number.POSITIVE_INFINITY, 0.85],
  ])("%s → %s", (volume, sane) => {
    expect(sanitizeVolume(volume)).toBe(sane);
  });
});

describe("merging a stored record", () => {
  test.each([
    ["nothing", undefined, {}],
    ["null", null, {}],
    ["a number", 3, {}],
    ["a string", "native", {}],
    ["a boolean", true, {}],
    ["an array", [{ theme: "native" }], {}],
    ["a changed theme", { theme: "native" }, { theme: "native" }],
    ["an unknown theme, taken unchanged", { theme: "neon" }, { theme: "neon" }],
    ["a record without volume", { reduceMotion: true }, { reduceMotion: true }],
    ["a volume as text", { volume: "0.5" }, {}],
    ["a loud volume", { volume: 1.7 }, { volume: 1 }],
    ["a negative volume", { volume: -3 }, { volume: 0 }],
    [
      "a full record",
      { ...defaultPreferences, volume: 0.3, purrBetweenSongs: true },
      { volume: 0.3, purrBetweenSongs: true },
    ],
  ])("%s", (_, stored, changes) => {
    expect(mergeStoredPreferences(stored).preferences).toEqual({
      ...defaultPreferences,
      ...changes,
    });
  });

  test("unknown members are kept in order; the store's own names are not", () => {
    const merged = mergeStoredPreferences({
      zeta: 1,
      loaded: false,
      load: 2,
      set: 3,
      alpha: { a: 1 },
    });
    expect(merged.extras).toEqual([
      ["zeta", 1],
      ["alpha", { a: 1 }],
    ]);
  });
});

describe("load", () => {
  test("a first start without a file uses the defaults, writes nothing, and marks the store loaded", async () => {
    const host = installFakeStoreHost();
    const attributes = stubDocument();
    const service = createPreferences();

    expect(attributes.size).toBe(0);
    const loading = service.load();
    // Asked before the load first waits, so a load started before the page's first render has
    // the host's answer when the render is done.
    expect(host.commands()).toEqual(["store|load"]);
    await loading;

    expect(snapshot(service)).toEqual({ ...defaultPreferences, loaded: true });
    expect(host.commands()).toEqual(["store|load", "store|get"]);
    expect(Object.fromEntries(attributes)).toEqual({
      "data-theme": "ambrix",
      "data-reduce-motion": "false",
    });
  });

  test("the stored record becomes current and reaches the document", async () => {
    installFakeStoreHost({ prefs: { theme: "native", reduceMotion: true, volume: 1.7 } });
    const attributes = stubDocument();
    const service = createPreferences();
    await service.load();

    expect(snapshot(service)).toMatchObject({ theme: "native", reduceMotion: true, volume: 1 });
    expect(attributes.get("data-theme")).toBe("native");
    expect(attributes.get("data-reduce-motion")).toBe("true");
  });

  test("a stored member named like the store's operations leaves them working", async () => {
    installFakeStoreHost({ prefs: { load: 1, set: 2, loaded: false, theme: "native" } });
    const service = createPreferences();
    await service.load();
    expect(service.preferencesStore.loaded.value).toBe(true);
    expect(service.preferencesStore.load).toBe(service.load);
    expect(service.preferencesStore.set).toBe(service.set);
    expect(service.preferencesStore.theme.value).toBe("native");
  });
});

describe("persisting to the store file", () => {
  test("a change writes the whole record, keeps unknown members, and saves at once", async () => {
    const host = installFakeStoreHost({ prefs: { extra: "kept", volume: 0.4 }, other: 1 });
    stubDocument();
    const service = createPreferences();
    await service.load();

    service.set("theme", "native");
    await vi.waitFor(() => expect(host.saves).toHaveLength(1));

    expect(host.saves[0]).toEqual({
      prefs: { ...defaultPreferences, theme: "native", volume: 0.4, extra: "kept" },
      other: 1,
    });
  });

  test("a change made before the load completes keeps the other stored preferences", async () => {
    const host = installFakeStoreHost({ prefs: { theme: "native", volume: 0.4 } });
    stubDocument();
    const service = createPreferences();

    service.set("volume", 0.9);
    expect(service.preferencesStore.volume.value).toBe(0.9);
    await service.load();
    await vi.waitFor(() => expect(host.saves).toHaveLength(1));

    // Nothing was written before the stored record was read.
    expect(host.commands()).toEqual(["store|load", "store|get", "store|set", "store|save"]);
    expect(host.contents.prefs).toEqual({ ...defaultPreferences, theme: "native", volume: 0.9 });
    expect(snapshot(service)).toMatchObject({ theme: "native", volume: 0.9, loaded: true });
  });

  test("a drag of the volume slider costs two saves at most and the file ends with its last value", async () => {
    const host = installFakeStoreHost({ prefs: { theme: "native" } });
    stubDocument();
    const service = createPreferences();
    await service.load();

    for (let step = 1; step <= 50; step++) service.set("volume", step / 50);
    await vi.waitFor(() => expect(host.contents.prefs).toMatchObject({ volume: 1 }));
    await new Promise((settle) => setTimeout(settle, 0));

    expect(host.saves.length).toBeLessThanOrEqual(2);
    expect(host.saves.at(-1)).toMatchObject({ prefs: { theme: "native", volume: 1 } });
  });

  test("when the file cannot be opened, nothing is retried and Web Storage stays untouched", async () => {
    const host = installFakeStoreHost({}, { failOpen: true });
    const webStorage = stubWebStorage();
    const service = createPreferences();
    await service.load();
    service.set("volume", 0.2);
    await service.persistPreferences(toRecord(defaultPreferences, [])).catch(() => {});

    expect(snapshot(service)).toEqual({ ...defaultPreferences, volume: 0.2, loaded: true });
    expect(host.commands()).toEqual(["store|load"]);
    expect(webStorage.size).toBe(0);
  });
});

describe("the Web Storage fallback, without a store client", () => {
  test("the record is compact JSON in record order, unknown members last", async () => {
    const webStorage = stubWebStorage({
      prefs: '{"extra":[1],"purrBetweenSongs":true,"volume":1,"theme":"ambrix"}',
    });
    const service = createPreferences();
    await service.load();
    service.set("theme", "native");
    await vi.waitFor(() => expect(webStorage.get("prefs")).toContain("native"));

    expect(webStorage.get("prefs")).toBe(
      '{"theme":"native","reduceMotion":false,"visualizerMode":"spectrum","volume":1,"purrBetweenSongs":true,"keepQueue":true,"evenLoudness":"off","shuffle":false,"extra":[1]}',
    );
  });

  test.each([
    ["no item", undefined],
    ["text that is not JSON", "{theme:"],
    ["JSON that is not an object", "[1,2]"],
  ])("%s gives the defaults", async (_, item) => {
    stubWebStorage(item === undefined ? {} : { prefs: item });
    const service = createPreferences();
    await service.load();
    expect(snapshot(service)).toEqual({ ...defaultPreferences, loaded: true });
  });

  test("unreadable storage gives the defaults", async () => {
    vi.stubGlobal("localStorage", {
      getItem() {
        throw new Error("denied");
      },
    });
    const service = createPreferences();
    await service.load();
    expect(snapshot(service)).toEqual({ ...defaultPreferences, loaded: true });
  });
});
