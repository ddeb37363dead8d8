import { afterEach, describe, expect, test, vi } from "vitest";
import { trackTitle, type DecodedAudio, type TrackTags } from "../queue";
import { coverUrl, formatsHint, trackSubtitle } from "./track-text";

const analysed = (tags?: TrackTags, cover?: string): DecodedAudio => ({
  duration: 1,
  peaks: [],
  ...(tags && { tags }),
  ...(cover && { cover }),
});

describe("the card's and the queue's texts", () => {
  test.each([
    {
      case: "all tags",
      track: {
        name: "01.flac",
        path: "/m/01.flac",
        decoded: analysed({ title: "So What", artist: "Miles Davis", album: "Kind of Blue" }),
      },
      title: "So What",
      subtitle: "Miles Davis — Kind of Blue",
    },
    {
      case: "an artist alone",
      track: { name: "01.flac", path: "/m/01.flac", decoded: analysed({ artist: "Miles Davis" }) },
      title: "01.flac",
      subtitle: "Miles Davis",
    },
    {
      case: "an album alone",
      track: {
        name: "01.flac",
        path: "/m/01.flac",
        decoded: analysed({ title: "So What", album: "Kind of Blue" }),
      },
      title: "So What",
      subtitle: "Kind of Blue",
    },
    {
      case: "a title alone keeps the path",
      track: {
        name: "01.flac",
        path: "/m/01.flac",
        decoded: analysed({ title: "So What", trackNumber: 1 }),
      },
      title: "So What",
      subtitle: "/m/01.flac",
    },
    {
      case: "no tags",
      track: { name: "01.flac", path: "/m/01.flac", decoded: analysed() },
      title: "01.flac",
      subtitle: "/m/01.flac",
    },
    {
      case: "not analysed yet",
      track: { name: "01.flac", path: "/m/01.flac" },
      title: "01.flac",
      subtitle: "/m/01.flac",
    },
    {
      case: "a dropped file without tags",
      track: { name: "b.ogg" },
      title: "b.ogg",
      subtitle: formatsHint,
    },
    {
      case: "a dropped file with tags",
      track: {
        name: "b.ogg",
        decoded: analysed({ title: "Blue in Green", album: "Kind of Blue" }),
      },
      title: "Blue in Green",
      subtitle: "Kind of Blue",
    },
  ])("$case", ({ track, title, subtitle }) => {
    expect(trackTitle(track)).toBe(title);
    expect(trackSubtitle(track)).toBe(subtitle);
  });

  test("an empty card names the formats", () => {
    expect(trackSubtitle(null)).toBe(formatsHint);
  });
});

describe("coverUrl", () => {
  afterEach(() => vi.unstubAllGlobals());

  test("a kept cover loads through the local-file server; without one there is none", () => {
    vi.stubGlobal("__QUORL_LOCAL_FILES__", "http://127.0.0.1:40123/token/");
    expect(coverUrl({ decoded: analysed(undefined, "/c/covers/ab.jpg") })).toBe(
      "http://127.0.0.1:40123/token/%2Fc%2Fcovers%2Fab.jpg",
    );
    expect(coverUrl({ decoded: analysed({ title: "So What" }) })).toBeNull();
    expect(coverUrl({})).toBeNull();
    expect(coverUrl(null)).toBeNull();
  });
});
