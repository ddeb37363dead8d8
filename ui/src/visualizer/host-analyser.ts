import { invoke, listen } from "../bridge";
import type { Scope } from "../shared";
import type { AnalyserLike } from "./draw";

/** An analyser whose data come from elsewhere, with word of each new frame. */
export interface FrameSource extends AnalyserLike {
  /** Calls `arrived` after each new frame; answers its unsubscribe. */
  subscribe(arrived: () => void): () => void;
}

/** The analyser the host computes from what is heard, one frame per "analyser-frame" event. */
export interface HostAnalyser extends FrameSource {
  /** Takes one event's payload; a malformed one is dropped whole. */
  receive(payload: unknown): void;
}

const fftSize = 2048;
const frequencyBinCount = fftSize / 2;
const silence = 128;

/** Base64 of exactly `length` bytes, as a string of byte-valued characters; null otherwise. */
function bytesOf(value: unknown, length: number): string | null {
  if (typeof value !== "string") return null;
  try {
    const bytes = atob(value);
    return bytes.length === length ? bytes : null;
  } catch {
    return null;
  }
}

function fill(array: Uint8Array, bytes: string): void {
  for (let i = 0; i < array.length; i++) array[i] = bytes.charCodeAt(i);
}

export function createHostAnalyser(): HostAnalyser {
  // Silence until the first frame, as a new analyser node reads.
  const frequency = new Uint8Array(frequencyBinCount);
  const timeDomain = new Uint8Array(fftSize).fill(silence);
  const listeners = new Set<() => void>();
  return {
    frequencyBinCount,
    fftSize,
    // As the node does: as many values as both arrays hold, the rest of a longer one untouched.
    getByteFrequencyData: (into) => into.set(frequency.subarray(0, into.length)),
    getByteTimeDomainData: (into) => into.set(timeDomain.subarray(0, into.length)),
    subscribe(arrived) {
      listeners.add(arrived);
      return () => void listeners.delete(arrived);
    },
    receive(payload) {
      const record = typeof payload === "object" && payload !== null ? payload : {};
      const frequencyBytes = bytesOf("frequency" in record && record.frequency, frequencyBinCount);
      const timeDomainBytes = bytesOf("timeDomain" in record && record.timeDomain, fftSize);
      if (frequencyBytes === null || timeDomainBytes === null) return;
      fill(frequency, frequencyBytes);
      fill(timeDomain, timeDomainBytes);
      for (const arrived of [...listeners]) arrived();
    },
  };
}

/** The page's visibility, as a document reports it. */
export type Visibility = EventTarget & Pick<Document, "visibilityState">;

const ignore = () => {};

/**
 * Feeds `analyser` from the host's frames, and tells the host whether the page is shown, now and
 * at every change: the host sends frames only while the page is shown and something plays.
 */
export function connectToHost(analyser: HostAnalyser, page: Visibility, scope: Scope): void {
  scope.add(listen("analyser-frame", (event) => analyser.receive(event.payload)));
  const report = () =>
    void invoke("media|frames", { visible: page.visibilityState === "visible" }).catch(ignore);
  scope.listen(page, "visibilitychange", report);
  report();
}

/** The one analyser the visualizer draws from. */
export const hostAnalyser = createHostAnalyser();

/** Starts feeding `hostAnalyser` from the host for as long as `scope` lasts. */
export function startHostAnalyser(scope: Scope): void {
  if (typeof document !== "undefined") connectToHost(hostAnalyser, document, scope);
}
