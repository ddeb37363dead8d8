import { launchRequests, startLaunchRequests } from "./launch";
import { keepQueue } from "./kept-queue";
import { startMediaControls } from "./media-controls";
import { startOpening } from "./opening";
import { startBackgroundAnalysis, startEvenLoudness } from "./playback";
import { load } from "./preferences";
import { startResuming } from "./resume";
import { createScope } from "./shared";
import { startHostAnalyser } from "./visualizer";

/**
 * Starts the page's services, in this order, and answers what stops them all. Called as the
 * main view is committed, before it is first shown, so an event the host sends once the window
 * shows the view (a drag already over it, a request from the desktop) finds its listener.
 *
 * 1. The preferences load first: the kept queue, the loudness and the volume read them.
 * 2. The kept queue comes back before any launch request is handled, so this launch's files join
 *    it rather than being overwritten by it; the launch requests wait on it.
 * 3. The desktop's controls, the host's analyser frames and the opening of files listen from now
 *    on; none depends on another.
 * 4. The background analysis, the engine's loudness and the resuming of long tracks follow the
 *    queue, playback and the preferences as they now stand.
 */
export function startApp(): () => void {
  void load();
  const scope = createScope();
  startLaunchRequests(launchRequests, scope, keepQueue(scope));
  startMediaControls(scope);
  startHostAnalyser(scope);
  startOpening(scope);
  startBackgroundAnalysis(scope);
  startEvenLoudness(scope);
  startResuming(scope);
  return scope.dispose;
}
