// Page-to-host calls: each resolves with the command's JSON result or rejects with its error text.
(() => {
  const handler = window.webkit.messageHandlers.quorl;
  const invoke = (cmd, args) => handler.postMessage({ cmd, args: args ?? {} });
  Object.defineProperty(window, "__QUORL_IPC__", { value: Object.freeze({ invoke }) });
})();
