// Host-to-page events: the host calls dispatch; an emission reaches only current subscribers.
(() => {
  const subscribers = new Map();
  const listen = (name, handler) => {
    const entry = { handler };
    let entries = subscribers.get(name);
    if (!entries) subscribers.set(name, (entries = new Set()));
    entries.add(entry);
    return () => void entries.delete(entry);
  };
  const dispatch = (name, payload) => {
    for (const { handler } of [...(subscribers.get(name) ?? [])]) {
      try {
        handler({ event: name, payload });
      } catch (error) {
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  };
  Object.defineProperty(window, "__QUORL_EVENTS__", { value: Object.freeze({ listen, dispatch }) });
})();
