// Page-to-host calls: each resolves with the command's JSON result or rejects with its error text.
// The host answers only calls carrying the top frame's token, taken here out of reach of every
// later script, so a subframe that reaches the message handler itself is refused.
(() => {
  const handler = window.webkit.messageHandlers.quorl;
  const token = window.__QUORL_FRAME_TOKEN__;
  delete window.__QUORL_FRAME_TOKEN__;
  // The host refuses arguments nested deeper than this (its kArgumentNestingLimit), and WebKit's
  // own copy of a message nested some thousands deep takes the web process down before the host
  // sees it: such a call is refused here, before it is posted.
  const maxDepth = 256;
  // Parts shared by several parents are copied out once for each of them on the way to the host:
  // an array holding the one below it twice, 60 levels down, is small here and endless there.
  const maxValues = 4_000_000;
  const nested = (value) => typeof value === "object" && value !== null;
  const childrenOf = (value) => (Array.isArray(value) ? value : Object.values(value));
  // Why the host could not take `root`, or null when it can: nested deeper than `maxDepth`, its
  // top counting as 1, as the host measures the JSON written from it; more than `maxValues`
  // values once shared parts are copied out; or a cycle. Walked once without recursion, each
  // shared part measured once.
  const unfitFor = (root) => {
    if (!nested(root)) return null;
    const tooDeep = `nested more than ${maxDepth} levels deep`;
    const tooMany = `more than ${maxValues} values once written out`;
    const measured = new Map();
    const open = new Set([root]);
    const frameOf = (value, depth) => ({
      value,
      children: childrenOf(value),
      next: 0,
      depth,
      height: 1,
      values: 1,
    });
    const stack = [frameOf(root, 1)];
    while (stack.length > 0) {
      const frame = stack[stack.length - 1];
      if (frame.depth > maxDepth) return tooDeep;
      if (frame.values > maxValues) return tooMany;
      if (frame.next < frame.children.length) {
        const child = frame.children[frame.next++];
        if (!nested(child)) {
          frame.values += 1;
          continue;
        }
        if (open.has(child)) return "a cycle";
        const known = measured.get(child);
        if (known !== undefined) {
          if (frame.depth + known.height > maxDepth) return tooDeep;
          frame.height = Math.max(frame.height, known.height + 1);
          frame.values += known.values;
          continue;
        }
        open.add(child);
        stack.push(frameOf(child, frame.depth + 1));
        continue;
      }
      stack.pop();
      open.delete(frame.value);
      measured.set(frame.value, { height: frame.height, values: frame.values });
      const parent = stack[stack.length - 1];
      if (parent) {
        parent.height = Math.max(parent.height, frame.height + 1);
        parent.values += frame.values;
      }
    }
    return null;
  };
  const invoke = (cmd, args) => {
    const sent = args ?? {};
    const unfit = unfitFor(sent);
    if (unfit) return Promise.reject(new Error(`invalid args: refused before posting, ${unfit}`));
    return handler.postMessage({ cmd, args: sent, token });
  };
  Object.defineProperty(window, "__QUORL_IPC__", { value: Object.freeze({ invoke }) });
})();
