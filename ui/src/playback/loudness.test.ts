import { signal } from "@preact/signals";
import { expect, test } from "vitest";
import { installFakeHost } from "../../test/fake-host";
import { createScope } from "../shared";
import { followLoudness, loudnessModeOf } from "./loudness";

test.each([
  ["off", "off"],
  ["track", "track"],
  ["album", "album"],
  ["ALBUM", "off"],
  ["", "off"],
])("a stored mode %j reaches the engine as %j", (stored, mode) => {
  expect(loudnessModeOf(stored)).toBe(mode);
});

test("the engine hears the mode at once and at every change, until the scope ends", () => {
  const host = installFakeHost({});
  const preference = signal("track");
  const scope = createScope();
  followLoudness(preference, scope);
  preference.value = "album";
  scope.dispose();
  preference.value = "off";
  expect(host.calls.filter((call) => call.cmd === "media|loudness")).toEqual([
    { cmd: "media|loudness", args: { mode: "track" } },
    { cmd: "media|loudness", args: { mode: "album" } },
  ]);
});
