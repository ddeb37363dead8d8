import { describe, expect, test, vi } from "vitest";
import { open } from "./dialog";
import { installFakeHost, installFakeStoreHost } from "../../test/fake-host";
import { eventPayloadChecks, invoke, listen, localFileUrl } from "./index";
import { createStore } from "./store";
import { releaseUpload, uploadToHost } from "./uploads";

describe("without a host", () => {
  test("invoke rejects and listen gives a harmless unsubscribe", async () => {
    await expect(invoke("get_initial_cli_request")).rejects.toThrow();
    const unsubscribe = listen("cli-request", () => {});
    expect(() => unsubscribe()).not.toThrow();
  });

  test("no store client can be made, which sends preferences to Web Storage", () => {
    expect(() => createStore("x.json", { autoSave: true, defaults: {} })).toThrow();
  });
});

describe("with a host", () => {
  test("invoke passes the command and arguments and answers the result", async () => {
    const host = installFakeHost({ resolve_audio_files: () => [] });
    await expect(invoke("resolve_audio_files", { paths: ["a"], cwd: "/" })).resolves.toEqual([]);
    expect(host.calls).toEqual([{ cmd: "resolve_audio_files", args: { paths: ["a"], cwd: "/" } }]);
  });

  test("invoke passes on the host's failure", async () => {
    installFakeHost({});
    // @ts-expect-error a name outside the host's table does not compile
    await expect(invoke("nope")).rejects.toBe("command nope not allowed");
  });

  test("listen subscribes through the host and hands back its unsubscribe", () => {
    const unsubscribe = vi.fn();
    const hostListen = vi.fn(() => unsubscribe);
    vi.stubGlobal("__QUORL_EVENTS__", { listen: hostListen, dispatch: () => {} });
    const handler = vi.fn();
    listen("cli-request", handler)();
    expect(hostListen).toHaveBeenCalledWith("cli-request", handler);
    expect(unsubscribe).toHaveBeenCalledOnce();
  });

  test("the dialog client sends its options unchanged", async () => {
    const host = installFakeHost({ "dialog|open": () => null });
    const options = { filters: [{ name: "Audio", extensions: ["mp3"] }], multiple: true };
    await expect(open(options)).resolves.toBeNull();
    expect(host.calls).toEqual([{ cmd: "dialog|open", args: options }]);
  });
});

describe("the host's table, as the compiler checks calls against it", () => {
  // Never run: `tsc --noEmit` fails the build when one of these lines compiles.
  async function misfits() {
    // @ts-expect-error a name the host does not have
    await invoke("store|delete", { rid: 1 });
    // @ts-expect-error a required argument left out
    await invoke("store|get", { rid: 1 });
    // @ts-expect-error every argument left out where some are required
    await invoke("media|seek");
    // @ts-expect-error an argument of another type
    await invoke("media|seek", { seconds: "10" });
    // @ts-expect-error a source that is neither a path nor an upload
    await invoke("media|load", { serial: 1 });
    // @ts-expect-error a track without the keys the host reads
    await invoke("report_now_playing", { ...report, track: { title: "a" } });
    // @ts-expect-error arguments to a command that takes none
    await invoke("media|play", { now: true });
    // @ts-expect-error the resource id is a number
    const rid: string = await invoke("store|load", { path: "p.json" });
    // @ts-expect-error a fake host's handler for a command the host does not have
    installFakeHost({ "store|delete": () => null });
    // @ts-expect-error a fake host's handler reading an argument the command does not have
    installFakeHost({ "store|save": ({ key }) => key });
    // @ts-expect-error an event the host does not send
    listen("medias", () => {});
    // @ts-expect-error a payload read for a key the event does not carry
    listen("media", ({ payload }) => payload.volume);
    // @ts-expect-error a payload taken for another event's
    listen("file-drag", ({ payload }: { payload: { files: string[] } }) => payload.files);
    return rid;
  }
  const report = { track: null, volume: 1 } as const;

  test("calls that fit need no cast, and commands without arguments none at all", async () => {
    const host = installFakeHost({ decode_audio_file: () => null });
    await invoke("media|play");
    await invoke("report_now_playing", report);
    await invoke("decode_audio_file", { upload: 2, sampleRate: null });
    await expect(invoke("store|load", { path: "p.json" })).resolves.toBe(7);
    expect(host.calls.map(({ args }) => args)).toEqual([
      {},
      report,
      { upload: 2, sampleRate: null },
      { path: "p.json" },
    ]);
    expect(misfits).toBeTypeOf("function");
  });
});

describe("the host's event payloads, as the table's checks take them", () => {
  const playing = {
    type: "play",
    serial: 1,
    paused: false,
    stalled: false,
    ended: false,
    seeking: false,
    currentTime: 0,
    duration: null,
    seeks: 0,
  };
  const withoutDuration: Record<string, unknown> = { ...playing };
  delete withoutDuration.duration;
  test.each([
    ["media", playing, true],
    ["media", { ...playing, type: "error", paused: true, duration: 3, error: "x" }, true],
    ["media", { ...playing, currentTime: NaN }, false],
    ["media", { ...playing, paused: "no" }, false],
    ["media", withoutDuration, false],
    ["file-drag", { over: true }, true],
    ["file-drag", { over: "yes" }, false],
    ["dropped-files", { files: [{ path: "/a.wav", type: "" }] }, true],
    ["dropped-files", { files: [{ path: 3, type: "" }] }, false],
    ["dropped-files", null, false],
    ["cli-request", { args: ["a.mp3"], cwd: "/m" }, true],
    ["cli-request", { args: [1], cwd: "/m" }, false],
    ["cli-request", [["a.mp3"], "/m"], false],
  ] as const)("%s %j fits: %s", (name, payload, fits) => {
    expect(eventPayloadChecks[name](payload)).toBe(fits);
  });
});

describe("localFileUrl", () => {
  test.each([
    ["/music/a b.mp3", "%2Fmusic%2Fa%20b.mp3"],
    ["/Müsik/café ♪.flac", "%2FM%C3%BCsik%2Fcaf%C3%A9%20%E2%99%AA.flac"],
    ["/keep/-_.!~*'()", "%2Fkeep%2F-_.!~*'()"],
    ["/odd/#?%&+=;,:@[]\\", "%2Fodd%2F%23%3F%25%26%2B%3D%3B%2C%3A%40%5B%5D%5C"],
  ])("%s", (path, encoded) => {
    vi.stubGlobal("__QUORL_LOCAL_FILES__", "http://127.0.0.1:40123/token/");
    expect(localFileUrl(path)).toBe(`http://127.0.0.1:40123/token/${encoded}`);
  });
});

describe("store client", () => {
  const options = { autoSave: true, defaults: {} };

  test("opens the file lazily, once, even for calls made together", async () => {
    const host = installFakeStoreHost({ prefs: { theme: "native" } });
    const store = createStore("quorl-player-prefs.json", options);
    expect(host.calls).toEqual([]);

    const [found, missing] = await Promise.all([store.get("prefs"), store.get("other")]);
    await store.set("k", 1);
    await store.save();

    expect(found).toEqual({ value: { theme: "native" }, exists: true });
    expect(missing).toEqual({ value: null, exists: false });
    expect(host.commands().filter((cmd) => cmd === "store|load")).toHaveLength(1);
    expect(host.calls[0]).toEqual({
      cmd: "store|load",
      args: { path: "quorl-player-prefs.json", options },
    });
    expect(host.calls.at(-1)).toEqual({ cmd: "store|save", args: { rid: 7 } });
    expect(host.saves).toEqual([{ prefs: { theme: "native" }, k: 1 }]);
  });

  test("a failed open is remembered: later calls fail without a new attempt", async () => {
    const host = installFakeStoreHost({}, { failOpen: true });
    const store = createStore("quorl-player-prefs.json", options);

    await expect(store.get("prefs")).rejects.toBe("cannot open store");
    await expect(store.set("prefs", {})).rejects.toBe("cannot open store");
    await expect(store.save()).rejects.toBe("cannot open store");
    expect(host.commands()).toEqual(["store|load"]);
  });

  test.each([
    ["a resource id that is not a number", { "store|load": (): unknown => "7" }],
    [
      "an entry that is not a pair",
      { "store|load": (): unknown => 7, "store|get": (): unknown => ({}) },
    ],
  ])("rejects %s", async (_, handlers) => {
    installFakeHost(handlers);
    await expect(createStore("f.json", options).get("prefs")).rejects.toThrow();
  });
});

describe("uploads", () => {
  test("a file's bytes are posted under the secret, with no type, and answer the upload's id", async () => {
    vi.stubGlobal("__QUORL_LOCAL_FILES__", "http://127.0.0.1:40123/token/");
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => Response.json({ upload: 3 }));
    vi.stubGlobal("fetch", fetch);
    const file = new File(["some bytes"], "a.mp3", { type: "audio/mpeg" });

    await expect(uploadToHost(file)).resolves.toBe(3);
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe("http://127.0.0.1:40123/token/upload");
    expect(init.method).toBe("POST");
    const body = init.body as Blob;
    // A typed body would need a preflight request, which the host does not answer.
    expect(body.type).toBe("");
    expect(await body.text()).toBe("some bytes");
  });

  test.each([
    ["a refusal", () => new Response(null, { status: 413 }), "Could not upload: 413"],
    ["no id", () => Response.json({ upload: "3" }), "the host answered no upload"],
    ["a fractional id", () => Response.json({ upload: 1.5 }), "the host answered no upload"],
  ])("%s is a failure", async (_, answer, message) => {
    vi.stubGlobal("__QUORL_LOCAL_FILES__", "http://127.0.0.1:40123/token/");
    vi.stubGlobal("fetch", async () => answer());
    await expect(uploadToHost(new Blob(["x"]))).rejects.toThrow(message);
  });

  test("without a host nothing is sent", async () => {
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    await expect(uploadToHost(new Blob(["x"]))).rejects.toThrow();
    expect(fetch).not.toHaveBeenCalled();
  });

  test("a release names the upload", async () => {
    const host = installFakeHost({ "upload|release": () => null });
    await releaseUpload(3);
    expect(host.calls).toEqual([{ cmd: "upload|release", args: { upload: 3 } }]);
  });
});
