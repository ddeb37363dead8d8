import { createContext } from "preact";
import { useContext } from "preact/hooks";
import { analyseInBackground, createAnalysis } from "./analysis";
import { invoke } from "./bridge";
import { startKeyboard } from "./keyboard";
import { keepQueue } from "./kept-queue";
import { createLaunchRequests, startLaunchRequests } from "./launch";
import { startMediaControls } from "./media-controls";
import { createUploads, openIntoQueue, startOpening } from "./opening";
import { createPlayback, followLoudness, HostMedia, type Playback } from "./playback";
import { createPreferences, type PreferencesService } from "./preferences";
import { closeSettings, settingsOpen } from "./preferences-panel";
import { startResuming } from "./resume";
import { createQueue, type Queue } from "./queue";
import { createScope } from "./shared";
import { shuffledPlayOrder } from "./shuffle";
import { hostAnalyser, startHostAnalyser } from "./visualizer";

/** The page's services, as the views reach them. */
export interface App {
  readonly queue: Queue;
  readonly preferences: PreferencesService;
  readonly playback: Playback;
  /** The open-files flow as the buttons run it: choose, then queue without playing. */
  openIntoQueue(): Promise<void>;
  /**
   * Starts the services, in the order written in createApp, and answers what stops them all.
   * Called before the main view is first rendered, so an event the host sends once the window
   * shows the view (a drag already over it, a request from the desktop) finds its listener, and
   * the host answers what the services ask while the view is built.
   */
  start(): () => void;
}

/**
 * The page's services, each built once, here, from those built before it; they live as long as
 * the page.
 *
 * 1. The queue and the preferences, which hold what the rest reads.
 * 2. The uploads of files the page holds without a path, through which the analysis and
 *    playback reach those files.
 * 3. The host's engine as the page's one media element, where the page has a host.
 * 4. The analysis, before playback, which asks it for each new current entry; it tells playback
 *    the decoded length of the current entry, which can only come after its first await, by
 *    when playback exists.
 * 5. The order of play, shuffled while the preference says so, which playback follows.
 * 6. Playback, then the launch requests, which carry out their actions through it.
 */
export function createApp(): App {
  const queue = createQueue();
  const preferences = createPreferences();
  const { preferencesStore } = preferences;
  const uploads = createUploads();
  const media = globalThis.__QUORL_IPC__ ? new HostMedia() : null;
  let playback: Playback | undefined = undefined;
  const analysis = createAnalysis({
    queue,
    onDecodedCurrent: (_, duration) => playback?.showDecodedDuration(duration),
    sourceOf: (track) => uploads.sourceOf(track),
  });
  const openFiles = () => openIntoQueue(queue);
  const { order } = shuffledPlayOrder(queue, preferencesStore.shuffle, (bound) =>
    Math.floor(Math.random() * bound),
  );
  playback = createPlayback({
    queue,
    volume: preferencesStore.volume,
    purrBetweenSongs: preferencesStore.purrBetweenSongs,
    element: media,
    analyser: hostAnalyser,
    playPurr: async (volume) => void (await invoke("purr|play", { volume })),
    uploadedSourceOf: (track) => uploads.sourceOf(track),
    analyzeTrack: (track) => void analysis.analyzeTrack(track),
    openIntoQueue: openFiles,
    order,
  });
  const launchRequests = createLaunchRequests({
    queue,
    playback,
    setVolume: (volume) => preferences.set("volume", volume),
  });
  const app: App = {
    queue,
    preferences,
    playback,
    openIntoQueue: openFiles,
    /**
     * 1. The preferences load first: the kept queue, the loudness and the volume read them.
     * 2. The kept queue comes back before any launch request is handled, so this launch's files
     *    join it rather than being overwritten by it; the launch requests wait on it.
     * 3. The desktop's controls, the host's analyser frames, the opening of files and the keys
     *    listen from now on; none depends on another.
     * 4. The background analysis, the resuming of long tracks and the engine's loudness follow
     *    the queue, playback and the preferences as they now stand.
     */
    start() {
      void preferences.load();
      const scope = createScope();
      startLaunchRequests(launchRequests, scope, keepQueue(scope, app));
      startMediaControls(
        {
          playing: app.playback.playing,
          duration: app.playback.duration,
          currentTrack: queue.currentTrack,
          volume: preferencesStore.volume,
          runPlayerAction: launchRequests.runPlayerAction,
        },
        scope,
      );
      startHostAnalyser(scope);
      startOpening(scope, queue, uploads);
      startKeyboard(
        {
          playback,
          hasTrack: () => queue.currentTrack.peek() !== null,
          volume: () => preferencesStore.volume.peek(),
          setVolume: (volume) => preferences.set("volume", volume),
          open: () => void openFiles(),
          panelOpen: () => settingsOpen.peek(),
          closePanel: closeSettings,
        },
        scope,
      );
      analyseInBackground(queue, analysis, scope);
      startResuming({ queue, playback }, scope);
      if (media) followLoudness(preferencesStore.evenLoudness, scope);
      return scope.dispose;
    },
  };
  return app;
}

/** The page's services for the views under it; main.tsx provides the one app. */
export const AppContext = createContext<App | null>(null);

export function useApp(): App {
  const app = useContext(AppContext);
  if (!app) throw new Error("a view outside the app");
  return app;
}
