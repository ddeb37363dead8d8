#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "lib/uploads.h"
#include "platform/gtk/analysis/audio_analysis.h"
#include "platform/gtk/analysis/kept_analyses.h"
#include "platform/gtk/analysis/kept_analysis_lookups.h"
#include "platform/gtk/analysis/track_covers.h"
#include "platform/gtk/desktop/desktop_color_scheme.h"
#include "platform/gtk/desktop/keep_awake.h"
#include "platform/gtk/desktop/media_controls.h"
#include "platform/gtk/desktop/store_service.h"
#include "platform/gtk/engine/audio_engine.h"
#include "platform/gtk/files/file_listings.h"
#include "platform/gtk/files/local_file_server.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/main_thread.h"
#include "platform/gtk/web/asset_scheme.h"
#include "platform/gtk/web/bridge.h"
#include "platform/gtk/web/file_drop.h"
#include "platform/gtk/web/page_reloads.h"
#include "platform/gtk/web/page_scripts.h"
#include "platform/gtk/web/page_view.h"
#include "platform/gtk/window/gl_renderer.h"
#include "platform/gtk/window/kept_view_picture.h"
#include "platform/gtk/window/visualizer_surface.h"
#include "platform/platform.h"

namespace quorl::gtk {

// The running application: GApplication's single instance, the window "main" with its web view,
// and the services the page reaches over the bridge.
class Application final : public Shell {
 public:
  Application(const AppContext& context, const Services& services);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application() override;

  int run();

  bool hasWindow(std::string_view label) override;
  bool showWindow(std::string_view label) override;
  bool focusWindow(std::string_view label) override;
  bool emit(event::Event event) override;

 private:
  void createApp(const std::string& identifier, GApplicationFlags flags);
  static void onStartup(GApplication* app, gpointer self);
  static int onCommandLine(GApplication* app, GApplicationCommandLine* commandLine, gpointer self);
  static void onShutdown(GApplication* app, gpointer self);
  static void onLaunch(gpointer launch, gpointer self);
  void createWindow();
  void paceDrawing();
  void takeDroppedFiles(std::vector<event::DroppedFile> dropped);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  bool startServices(std::string& failure);
  void startMediaControls(GDBusConnection* bus);
  // The page's calls (command_dispatch.cpp), one overload a service; the command table's every
  // entry must have one.
  void dispatch(command::Call call, Answer answer);
  void handle(command::OpenFiles open, Answer answer);
  void handle(command::ReportNowPlaying report, Answer answer);
  void handle(command::OpenFolders open, Answer answer);
  void handle(command::SavePlaylist save, Answer answer);
  void handle(command::DecodeAudioFile decode, Answer answer);
  void handle(command::ReleaseUpload release, Answer answer);
  void handle(command::ResolveKeptFiles resolve, Answer answer);
  void handle(command::ShowVisualizer show, Answer answer);
  void handle(command::ListAudioFiles list, Answer answer);
  void handle(command::AlternativeOf<command::MediaCall> auto operation, Answer answer);
  void handle(command::AlternativeOf<command::KeptAnalysisCall> auto operation, Answer answer);
  Result<FileDescriptor> openSource(const command::MediaSource& source);
  void handle(command::AlternativeOf<command::StoreCall> auto operation, Answer answer);
  void handle(command::AlternativeOf<command::ProgramCall> auto operation, Answer answer);

  const AppContext& context_;
  const Services& services_;
  GObjectPtr<GtkApplication> app_;
  // Before the local-file server, which takes uploads into it on its thread, and before whatever
  // reads them: it goes last.
  std::unique_ptr<Uploads> uploads_;
  std::unique_ptr<LocalFileServer> localFiles_;
  std::unique_ptr<DesktopColorScheme> colorScheme_;
  std::unique_ptr<StoreService> stores_;
  // After the local-file server, whose scope it reads through and adds its covers to.
  std::unique_ptr<TrackCovers> covers_;
  // After the local-file server, so it goes first: its workers judge paths by the server's scope.
  // What the analysis measured of each file, which the engine plays by.
  std::shared_ptr<MeasuredFiles> measuredFiles_ = std::make_shared<MeasuredFiles>();
  // After the covers, whose kept pictures its entries name; before the analysis and the lookups,
  // which keep and find analyses in it, so it goes after them and writes their last changes.
  std::unique_ptr<KeptAnalyses> keptAnalyses_;
  std::unique_ptr<AudioAnalysis> analysis_;
  std::unique_ptr<KeptAnalysisLookups> keptLookups_;
  // Likewise: it opens what it plays through the server's scope.
  std::unique_ptr<AudioEngine> engine_;
  std::unique_ptr<Bridge> bridge_;
  // After the local-file server and the bridge, so it goes first: its worker judges paths by the
  // server's scope, and what it finds goes out through the bridge.
  std::unique_ptr<FileListings> listings_;
  // Made with the window.
  std::unique_ptr<KeptViewPicture> keptPicture_;
  std::unique_ptr<VisualizerSurface> visualizer_;
  // After the bridge it forwards to, so it goes first. It hears the engine's state and the page's
  // current entry, each from its owner; without a session bus there are none, and neither is kept.
  std::unique_ptr<MediaControls> mediaControls_;
  // Follows the engine's state; made at start-up, released before the window goes.
  std::unique_ptr<KeepAwake> keepAwake_;
  AssetScheme assetScheme_;
  PageScripts pageScripts_;
  GObjectPtr<GMenuModel> menuBar_;
  std::unique_ptr<PageView> pageView_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> windowExists_ = false;
  bool windowCreated_ = false;
  PageReloads pageReloads_;
  GThreadPool* launches_ = nullptr;
  int failureStatus_ = 0;
  // How windows draw here, chosen as soon as the display is open.
  const WindowDrawing* drawing_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace quorl::gtk
