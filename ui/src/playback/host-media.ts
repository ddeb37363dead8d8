import { eventPayloadChecks, invoke, listen, type HostSource, type PayloadOf } from "../bridge";
import { AdvanceEvent, type FollowingSource, type MediaLike } from "./media";

const ignore = () => {};

/** The engine's word on what it plays, as each of its events carries it. */
type EngineState = PayloadOf<"media">;

/**
 * The host's audio engine seen as a media element: what it is asked goes to the host as a
 * command, and the host's events come back as the element's would. The engine owns what plays:
 * whether it is paused, its position, its length and its seeks are read from its latest event and
 * never kept apart from it, so a request shows once the engine has taken it. Each load gets a
 * serial of its own, so a late event of the track before is not taken for one of this track. An
 * entry told ahead as the next gets a serial of its own too, and the engine's first event under
 * it says it has run into that entry. Between the engine's time updates the playing position is
 * carried on by the clock, as an element's is.
 */
export class HostMedia extends EventTarget implements MediaLike {
  /** The serial of what plays. */
  #serial = 0;
  /** The last serial handed out. */
  #serials = 0;
  /**
   * The entries told as next since the last load, by serial: one replaced after the engine had
   * already taken it may still be the one it runs into.
   */
  readonly #following = new Map<number, string>();
  /** Whether the page asked for a source at its last open. */
  #loaded = false;
  /** The engine's latest event under the serial that plays; none yet since the load. */
  #engine: EngineState | null = null;
  /** When it came, by the clock. */
  #engineAt = 0;
  /** The page's own preference, handed to the engine. */
  #volume = 1;
  readonly #clock: () => number;

  constructor(clock: () => number = () => performance.now()) {
    super();
    this.#clock = clock;
    listen("media", ({ payload }) => this.#take(payload));
  }

  get paused(): boolean {
    return this.#engine?.paused ?? true;
  }
  get stalled(): boolean {
    return this.#engine?.stalled ?? false;
  }
  get ended(): boolean {
    return this.#engine?.ended ?? false;
  }
  get seeking(): boolean {
    return this.#engine?.seeking ?? false;
  }
  get duration(): number {
    return this.#engine?.duration ?? NaN;
  }

  get currentTime(): number {
    const engine = this.#engine;
    if (!engine) return 0;
    if (engine.paused || engine.stalled || engine.ended || engine.seeking)
      return engine.currentTime;
    const now = engine.currentTime + (this.#clock() - this.#engineAt) / 1000;
    return engine.duration === null ? now : Math.min(engine.duration, now);
  }
  set currentTime(seconds: number) {
    if (!this.#loaded) return;
    invoke("media|seek", { seconds: Math.max(0, seconds) }).catch(ignore);
  }

  get volume(): number {
    return this.#volume;
  }
  set volume(volume: number) {
    this.#volume = volume;
    invoke("media|volume", { volume }).catch(ignore);
  }

  open(source: HostSource | null): void {
    this.#serial = ++this.#serials;
    this.#following.clear();
    this.#loaded = source !== null;
    this.#engine = null;
    if (source) invoke("media|load", { ...source, serial: this.#serial }).catch(ignore);
    else invoke("media|pause").catch(ignore);
  }

  setNext(next: FollowingSource | null): void {
    // Without a load of the page's the engine has nothing to run on from.
    if (!this.#loaded) return;
    if (next === null) {
      invoke("media|next", { next: null }).catch(ignore);
      return;
    }
    const serial = ++this.#serials;
    this.#following.set(serial, next.id);
    invoke("media|next", { next: { ...next.source, serial } }).catch(ignore);
  }

  async play(): Promise<void> {
    if (!this.#loaded) throw new Error("nothing to play");
    await invoke("media|play");
  }

  pause(): void {
    if (this.#loaded) invoke("media|pause").catch(ignore);
  }

  /** The engine plays the entry told under `serial`: what was told before it is gone. */
  #runInto(serial: number): void {
    this.#serial = serial;
    for (const told of this.#following.keys()) {
      if (told <= serial) this.#following.delete(told);
    }
  }

  #take(payload: unknown): void {
    // The table's own check: a payload that does not fit it is no event of the engine's.
    if (!eventPayloadChecks.media(payload)) return;
    const following = this.#following.get(payload.serial);
    if (payload.serial !== this.#serial && following === undefined) return;
    if (following !== undefined) this.#runInto(payload.serial);
    this.#engine = payload;
    this.#engineAt = this.#clock();
    this.dispatchEvent(
      following !== undefined ? new AdvanceEvent(following) : new Event(payload.type),
    );
  }
}
