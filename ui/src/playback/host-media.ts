import { eventPayloadChecks, invoke, listen, type HostSource } from "../bridge";
import { AdvanceEvent, type FollowingSource, type MediaLike } from "./media";

const ignore = () => {};

/**
 * The host's audio engine seen as a media element: what it is asked goes to the host as a
 * command, and the host's events come back as the element's would, with the state they report.
 * Each load gets a serial of its own, so a late event of the track before is not taken for one
 * of this track. An entry told ahead as the next gets a serial of its own too, and the engine's
 * first event under it says it has run into that entry. Between the engine's time updates the
 * playing position is carried on by the clock, as an element's is.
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
  #loaded = false;
  #paused = true;
  #ended = false;
  #seeking = false;
  #time = 0;
  #timeTakenAt = 0;
  #running = false;
  #duration = NaN;
  #volume = 1;
  #seeksAsked = 0;
  /** Play and pause requests not answered yet: until then the page's own word stands. */
  #transportPending = 0;
  readonly #clock: () => number;

  constructor(clock: () => number = () => performance.now()) {
    super();
    this.#clock = clock;
    listen("media", ({ payload }) => this.#take(payload));
  }

  get paused(): boolean {
    return this.#paused;
  }
  get ended(): boolean {
    return this.#ended;
  }
  get seeking(): boolean {
    return this.#seeking;
  }
  get duration(): number {
    return this.#duration;
  }

  get currentTime(): number {
    if (!this.#running || this.#seeking) return this.#time;
    const now = this.#time + (this.#clock() - this.#timeTakenAt) / 1000;
    return Number.isFinite(this.#duration) ? Math.min(this.#duration, now) : now;
  }
  set currentTime(seconds: number) {
    if (!this.#loaded) return;
    this.#setTime(Math.max(0, seconds));
    this.#seeking = true;
    this.#ended = false;
    this.#seeksAsked++;
    invoke("media|seek", { seconds: this.#time }).catch(ignore);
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
    this.#paused = true;
    this.#ended = false;
    this.#seeking = false;
    this.#running = false;
    this.#setTime(0);
    this.#duration = NaN;
    this.#seeksAsked = 0;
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
    this.#paused = false;
    if (this.#ended) this.#setTime(0);
    this.#ended = false;
    try {
      await this.#transport("media|play");
    } catch (error) {
      this.#paused = true;
      throw error;
    }
  }

  pause(): void {
    if (!this.#loaded) return;
    if (!this.#paused) this.#setTime(this.currentTime);
    this.#paused = true;
    this.#running = false;
    this.#transport("media|pause").catch(ignore);
  }

  async #transport(cmd: "media|play" | "media|pause"): Promise<void> {
    this.#transportPending++;
    try {
      await invoke(cmd);
    } finally {
      this.#transportPending--;
    }
  }

  #setTime(seconds: number): void {
    this.#time = seconds;
    this.#timeTakenAt = this.#clock();
  }

  /** The engine plays the entry told under `serial`: what was known of the one before is gone. */
  #runInto(serial: number): void {
    this.#serial = serial;
    for (const told of this.#following.keys()) {
      if (told <= serial) this.#following.delete(told);
    }
    this.#seeksAsked = 0;
  }

  #take(payload: unknown): void {
    // The table's own check: a payload that does not fit it is no event of the engine's.
    if (!eventPayloadChecks.media(payload)) return;
    const following = this.#following.get(payload.serial);
    if (payload.serial !== this.#serial && following === undefined) return;
    if (following !== undefined) this.#runInto(payload.serial);
    if (this.#transportPending === 0) this.#paused = payload.paused;
    this.#ended = payload.ended;
    this.#running = !payload.paused && !payload.ended;
    this.#duration = payload.duration ?? NaN;
    // Until the engine has caught up with the page's last seek, the page's target stands.
    if (payload.seeks >= this.#seeksAsked) {
      this.#seeking = payload.seeking;
      this.#setTime(payload.currentTime);
    }
    this.dispatchEvent(
      following !== undefined ? new AdvanceEvent(following) : new Event(payload.type),
    );
  }
}
