// Page-to-host calls: each resolves with the command's JSON result or rejects with its error text.
// The host answers only calls carrying the top frame's token, taken here out of reach of every
// later script, so a subframe that reaches the message handler itself is refused.
(() => {
  const handler = window.webkit.messageHandlers.quorl;
  const token = window.__QUORL_FRAME_TOKEN__;
  delete window.__QUORL_FRAME_TOKEN__;
  const invoke = (cmd, args) => handler.postMessage({ cmd, args: args ?? {}, token });
  Object.defineProperty(window, "__QUORL_IPC__", { value: Object.freeze({ invoke }) });
})();
