import { render } from "preact";
import { AppContext, createApp } from "./app";
import { MainView } from "./main-view";
import "./theme/index.css";

const root = document.getElementById("root");
if (root) {
  const app = createApp();
  // Before the first render, so what the services ask of the host (this launch's request, the
  // stores) is answered while the view is built, not after the view has first been painted. The
  // services live as long as the page.
  app.start();
  render(
    <AppContext.Provider value={app}>
      <MainView />
    </AppContext.Provider>,
    root,
  );
  // The start-up benchmark and the end-to-end tests wait for this: the frame
  // after the first render is the first one that shows the main view.
  requestAnimationFrame(() => window.dispatchEvent(new Event("quorl:first-paint")));
}
