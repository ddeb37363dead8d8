import { describe, expect, test, vi } from "vitest";
import { installFakeEvents, installFakeHost } from "../bridge/fake-host";
import { createScope } from "../shared";
import { connectToHost, createHostAnalyser, type Visibility } from "./host-analyser";

const base64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));
const ramp = (length: number, from: number) => Array.from({ length }, (_, i) => (from + i) % 256);

/** A frame as the host sends it: bins counting up from `from`, samples counting down. */
function payload(from: number) {
  return {
    frequency: base64(ramp(1024, from)),
    timeDomain: base64(ramp(2048, from).map((v) => 255 - v)),
  };
}

function read(analyser: ReturnType<typeof createHostAnalyser>, bins = 1024, samples = 2048) {
  const frequency = new Uint8Array(bins).fill(7);
  const timeDomain = new Uint8Array(samples).fill(7);
  analyser.getByteFrequencyData(frequency);
  analyser.getByteTimeDomainData(timeDomain);
  return { frequency: [...frequency], timeDomain: [...timeDomain] };
}

describe("the host's analyser", () => {
  test("reads as the node it stands in for: 1024 bins of a 2048-sample transform, silence at first", () => {
    const analyser = createHostAnalyser();
    expect([analyser.frequencyBinCount, analyser.fftSize]).toEqual([1024, 2048]);
    expect(read(analyser)).toEqual({
      frequency: Array(1024).fill(0),
      timeDomain: Array(2048).fill(128),
    });
  });

  test("holds the last frame it was sent and tells each subscriber once per frame", () => {
    const analyser = createHostAnalyser();
    const arrived = vi.fn();
    const unsubscribe = analyser.subscribe(arrived);
    analyser.receive(payload(3));
    analyser.receive(payload(10));
    expect(arrived).toHaveBeenCalledTimes(2);
    expect(read(analyser)).toEqual({
      frequency: ramp(1024, 10),
      timeDomain: ramp(2048, 10).map((v) => 255 - v),
    });
    unsubscribe();
    analyser.receive(payload(11));
    expect(arrived).toHaveBeenCalledTimes(2);
  });

  test("fills as much of a shorter or longer array as both hold, as the node does", () => {
    const analyser = createHostAnalyser();
    analyser.receive(payload(1));
    const { frequency, timeDomain } = read(analyser, 3, 2050);
    expect(frequency).toEqual([1, 2, 3]);
    expect(timeDomain.slice(0, 2)).toEqual([254, 253]);
    expect(timeDomain.slice(2048)).toEqual([7, 7]);
  });

  test.each([
    ["nothing", null],
    ["a string", "frame"],
    ["no time-domain data", { frequency: payload(1).frequency }],
    ["a number for the bins", { ...payload(1), frequency: 12 }],
    ["too few bins", { ...payload(1), frequency: base64(ramp(1023, 0)) }],
    ["too many samples", { ...payload(1), timeDomain: base64(ramp(2049, 0)) }],
    ["text that is not Base64", { ...payload(1), timeDomain: "not base64!" }],
  ])("drops %s whole, and keeps the frame before", (_, malformed) => {
    const analyser = createHostAnalyser();
    analyser.receive(payload(5));
    const arrived = vi.fn();
    analyser.subscribe(arrived);
    analyser.receive(malformed);
    expect(arrived).not.toHaveBeenCalled();
    expect(read(analyser).frequency).toEqual(ramp(1024, 5));
  });
});

describe("the connection to the host", () => {
  function page(state: DocumentVisibilityState) {
    const target = new EventTarget() as Visibility & { visibilityState: DocumentVisibilityState };
    target.visibilityState = state;
    return target;
  }

  test("reports whether the page is shown at once and at every change, until it ends", async () => {
    const host = installFakeHost({ "media|frames": () => null });
    const shown = page("hidden");
    const scope = createScope();
    connectToHost(createHostAnalyser(), shown, scope);
    shown.visibilityState = "visible";
    shown.dispatchEvent(new Event("visibilitychange"));
    shown.visibilityState = "hidden";
    shown.dispatchEvent(new Event("visibilitychange"));
    scope.dispose();
    shown.dispatchEvent(new Event("visibilitychange"));
    await Promise.resolve();
    expect(host.calls).toEqual([
      { cmd: "media|frames", args: { visible: false } },
      { cmd: "media|frames", args: { visible: true } },
      { cmd: "media|frames", args: { visible: false } },
    ]);
  });

  test("feeds the analyser from the host's frames while it lasts", () => {
    installFakeHost({ "media|frames": () => null });
    const events = installFakeEvents();
    const analyser = createHostAnalyser();
    const scope = createScope();
    connectToHost(analyser, page("visible"), scope);
    events.emit("analyser-frame", payload(9));
    expect(read(analyser).frequency).toEqual(ramp(1024, 9));
    scope.dispose();
    events.emit("analyser-frame", payload(20));
    expect(read(analyser).frequency).toEqual(ramp(1024, 9));
  });

  test("a refused report is not an unhandled failure", async () => {
    installFakeHost({ "media|frames": () => Promise.reject("refused") });
    const scope = createScope();
    connectToHost(createHostAnalyser(), page("visible"), scope);
    await new Promise((resolve) => setTimeout(resolve, 0));
    scope.dispose();
  });
});
