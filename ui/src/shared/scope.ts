/**
 * Things to let go of together: event listeners, host subscriptions, signal
 * effects. Disposing releases each once, newest first, and later additions to
 * a disposed scope are released at once, so nothing outlives its owner.
 */
export interface Scope {
  add(release: () => void): void;
  listen(target: EventTarget, type: string, listener: (event: Event) => void): void;
  dispose(): void;
}

export function createScope(): Scope {
  let releases: (() => void)[] | null = [];
  const scope: Scope = {
    add(release) {
      if (releases) releases.push(release);
      else release();
    },
    listen(target, type, listener) {
      target.addEventListener(type, listener);
      scope.add(() => target.removeEventListener(type, listener));
    },
    dispose() {
      const pending = releases ?? [];
      releases = null;
      for (const release of pending.reverse()) release();
    },
  };
  return scope;
}
