import { invoke } from "../bridge";
import type { Scope } from "../shared";

/**
 * The host's analyser of what is heard. Its frames go straight to the window's picture of them,
 * so the page holds nothing of them: it only knows that the analyser is there.
 */
export interface HostAnalyser {
  readonly source: "host";
}

/** The page's visibility, as a document reports it. */
export type Visibility = EventTarget & Pick<Document, "visibilityState">;

const ignore = () => {};

/**
 * Tells the host whether the page is shown, now and at every change: the host makes frames only
 * while the page is shown and something plays.
 */
export function connectToHost(page: Visibility, scope: Scope): void {
  const report = () =>
    void invoke("media|frames", { visible: page.visibilityState === "visible" }).catch(ignore);
  scope.listen(page, "visibilitychange", report);
  report();
}

/** The one analyser the visualizer shows. */
export const hostAnalyser: HostAnalyser = Object.freeze({ source: "host" });

/** Keeps the host told of the page's visibility for as long as `scope` lasts. */
export function startHostAnalyser(scope: Scope): void {
  if (typeof document !== "undefined") connectToHost(document, scope);
}
