import { render } from "preact";
import { AppContext, createApp } from "./app";
import { MainView } from "./main-view";
import "./theme/index.css";

const root = document.getElementById("root");
if (root) {
  render(
    <AppContext.Provider value={createApp()}>
      <MainView />
    </AppContext.Provider>,
    root,
  );
  // The start-up benchmark and the end-to-end tests wait for this: the frame
  // after the first render is the first one that shows the main view.
  requestAnimationFrame(() => window.dispatchEvent(new Event("quorl:first-paint")));
}
