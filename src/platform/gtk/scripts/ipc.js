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
  const nested = (value) => typeof value === "object" && value !== null;
  const childrenOf = (value) => (Array.isArray(value) ? value : Object.values(value));
  // Whether `root` nests no deeper than `limit`, its top counting as 1, as the host measures the
  // JSON written from it. Walked without recursion; a part shared by several parents is measured
  // once, and a cycle is too deep.
  const nestsWithin = (root, limit) => {
    if (!nested(root)) return true;
    const heights = new Map();
    const open = new Set([root]);
    const stack = [{ value: root, children: childrenOf(root), next: 0, depth: 1, height: 1 }];
    while (stack.length > 0) {
      const frame = stack[stack.length - 1];
      if (frame.depth > limit) return false;
      if (frame.next < frame.children.length) {
        const child = frame.children[frame.next++];
        if (!nested(child)) continue;
        if (open.has(child)) return false;
        const known = heights.get(child);
        if (known !== undefined) {
          if (frame.depth + known > limit) return false;
          frame.height = Math.max(frame.height, known + 1);
          continue;
        }
        open.add(child);
        const children = childrenOf(child);
        stack.push({ value: child, children, next: 0, depth: frame.depth + 1, height: 1 });
        continue;
      }
      stack.pop();
      open.delete(frame.value);
      heights.set(frame.value, frame.height);
      const parent = stack[stack.length - 1];
      if (parent) parent.height = Math.max(parent.height, frame.height + 1);
    }
    return true;
  };
  const invoke = (cmd, args) => {
    const sent = args ?? {};
    if (!nestsWithin(sent, maxDepth)) {
      return Promise.reject(
        new Error(`invalid args: refused before posting, nested more than ${maxDepth} levels deep`),
      );
    }
    return handler.postMessage({ cmd, args: sent, token });
  };
  Object.defineProperty(window, "__QUORL_IPC__", { value: Object.freeze({ invoke }) });
})();
