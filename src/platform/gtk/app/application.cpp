#include "platform/gtk/app/application.h"

#include <cstdio>
#include <mutex>

#include "assets/asset_service.h"
#include "lib/app_config.h"
#include "lib/descriptor_budget.h"
#include "platform/gtk/analysis/track_places.h"
#include "platform/gtk/app/testing.h"
#include "platform/gtk/glib/main_thread.h"
#include "platform/gtk/web/file_drop.h"
#include "platform/gtk/window/allocator.h"
#include "platform/gtk/window/gl_renderer.h"
#include "platform/gtk/window/main_window.h"
#include "platform/gtk/window/menu.h"

namespace quorl::gtk {
namespace {

testing::WindowHook& windowHook() {
  static testing::WindowHook hook;
  return hook;
}

// No logger is installed: the platform's diagnostics go nowhere.
GLogWriterOutput discardLog(GLogLevelFlags, const GLogField*, gsize, gpointer) {
  return G_LOG_WRITER_HANDLED;
}

std::string dataDirectory(const AppConfig& config) {
  return std::string(g_get_user_data_dir()) + "/" + std::string(config.identifier);
}

std::string cacheDirectory(const AppConfig& config) {
  return std::string(g_get_user_cache_dir()) + "/" + std::string(config.identifier);
}

LocalFileScope userScope() {
  std::vector<std::filesystem::path> roots;
  for (auto directory :
       {G_USER_DIRECTORY_MUSIC, G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DOWNLOAD}) {
    if (const char* path = g_get_user_special_dir(directory)) roots.emplace_back(path);
  }
  roots.emplace_back(g_get_home_dir());
  return makeLocalFileScope(roots);
}

std::string pageUrl(const AppConfig& config) {
#ifdef QUORL_DEV_SERVER_URL
  (void)config;
  return QUORL_DEV_SERVER_URL;
#else
  return config.pageUrl();
#endif
}

std::string pageOrigin(const AppConfig& config) {
  const auto url = pageUrl(config);
  const auto path = url.find('/', url.find("://") + 3);
  return url.substr(0, path);
}

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
};

}  // namespace

namespace testing {
void setWindowHook(WindowHook hook) { windowHook() = std::move(hook); }
}  // namespace testing

Application::Application(const AppContext& context, const Services& services)
    : context_(context), services_(services) {}

Application::~Application() {
  if (launches_) g_thread_pool_free(launches_, TRUE, TRUE);
}

int Application::run() {
  // GLib takes a writer once per process and traps on a second one; the end-to-end harness
  // starts the player more than once in its process.
  static std::once_flag logWriterSet;
  std::call_once(logWriterSet, [] { g_log_set_writer_func(discardLog, nullptr, nullptr); });
  const std::string identifier(context_.config.identifier);
  auto flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  // Without a session bus there is no one to hand over to: run as an independent instance.
  GErrorPtr busError;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(busError)));
  if (!bus) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  if (!gtk_init_check()) {
    std::fprintf(stderr, "error while running Quorl Player: cannot open the display\n");
    return 101;
  }
  drawing_ = &chooseWindowDrawing(gdk_display_get_default());
  keepFreedPicturesForReuse();
  createApp(identifier, flags);
  GErrorPtr registerError;
  if (!g_application_register(G_APPLICATION(app_.get()), nullptr, out(registerError))) {
    createApp(identifier, GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE));
  }
  auto args = context_.arguments;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status =
      g_application_run(G_APPLICATION(app_.get()), static_cast<int>(args.size()), argv.data());
  return failureStatus_ ? failureStatus_ : status;
}

void Application::createApp(const std::string& identifier, GApplicationFlags flags) {
  app_ = adopt(gtk_application_new(identifier.c_str(), flags));
  g_signal_connect(app_.get(), "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(onCommandLine), this);
  g_signal_connect(app_.get(), "shutdown", G_CALLBACK(onShutdown), this);
}

void Application::onStartup(GApplication*, gpointer data) {
  auto& self = *static_cast<Application*>(data);
  const auto& config = self.context_.config;
  installAppActions(self.app_.get(), std::string(config.productName).c_str(),
                    std::string(config.version).c_str());
  self.menuBar_ = adopt(buildMenuBar(std::string(config.productName).c_str()));
  self.keepAwake_ = std::make_unique<KeepAwake>(self.app_.get());
  if (auto* bus = g_application_get_dbus_connection(G_APPLICATION(self.app_.get()))) {
    self.colorScheme_ = std::make_unique<DesktopColorScheme>(bus);
  }
  std::string failure;
  if (!self.startServices(failure)) {
    std::fprintf(stderr, "error while running Quorl Player: %s\n", failure.c_str());
    self.failureStatus_ = 101;
    g_application_quit(G_APPLICATION(self.app_.get()));
    return;
  }
  if (auto* bus = g_application_get_dbus_connection(G_APPLICATION(self.app_.get()))) {
    self.startMediaControls(bus);
  }
}

void Application::startMediaControls(GDBusConnection* bus) {
  mediaControls_ = std::make_unique<MediaControls>(
      bus, context_.config,
      MediaControls::Actions{
          .control =
              [this](event::MediaControl control) {
                if (bridge_) bridge_->emit(std::move(control));
              },
          .raise =
              [this] {
                if (window_) gtk_window_present(window_);
              },
          .quit = [this] { g_application_quit(G_APPLICATION(app_.get())); },
      });
}

bool Application::startServices(std::string& failure) {
  const auto& config = context_.config;
  const auto descriptors = descriptorBudget(raiseDescriptorLimit());
  uploads_ = std::make_unique<Uploads>(cacheDirectory(config) + "/uploads", kUploadCap,
                                       UploadLimits{.maxHeld = descriptors.uploads});
  localFiles_ = std::make_unique<LocalFileServer>(userScope(), pageOrigin(config), *uploads_);
  if (auto started = localFiles_->start(); !started.ok()) {
    failure = "the local-file server cannot start: " + started.error().message;
    return false;
  }
  stores_ = std::make_unique<StoreService>(dataDirectory(config));
  covers_ = std::make_unique<TrackCovers>(
      cacheDirectory(config) + "/covers",
      [this](const command::MediaSource& source) { return openSource(source); },
      [files = localFiles_.get()](const std::filesystem::path& cover) {
        files->allowPicked(cover);
      });

  keptAnalyses_ = std::make_unique<KeptAnalyses>(
      cacheDirectory(config) + "/analyses",
      [covers = covers_.get()](const std::string& cover) { return covers->reuse(cover); });
  const auto measured = [files = measuredFiles_](const FileIdentity& file,
                                                 const MeasuredAudio& audio) {
    files->add(file, audio);
  };
  analysis_ = std::make_unique<AudioAnalysis>(
      [this](const command::MediaSource& source) { return openSource(source); }, AnalysisLimits{},
      [covers = covers_.get()](const StreamTags& tags, const command::MediaSource& source) {
        return covers->coverOf(tags, source);
      },
      measured, keptAnalyses_.get());
  keptLookups_ = std::make_unique<KeptAnalysisLookups>(
      [this](const command::MediaSource& source) { return openSource(source); }, *keptAnalyses_,
      measured);
  auto purr = lookupAsset(config.purrBumper.substr(1), *context_.assets, "",
                          [](std::span<const std::uint8_t>) { return std::nullopt; });
  engine_ = std::make_unique<AudioEngine>(
      [this](const command::MediaSource& source) { return openSource(source); },
      purr ? std::move(purr->bytes) : std::string(),
      AudioEngine::Listener{
          .media =
              [this](event::Media event) {
                if (bridge_) bridge_->emit(std::move(event));
              },
          .state =
              [this](const EngineState& state) {
                if (keepAwake_) keepAwake_->follow(state);
                if (mediaControls_) mediaControls_->showEngine(state);
              },
          .frame =
              [this](const AnalyserFrame& frame) {
                if (visualizer_) visualizer_->draw(frame);
              },
      },
      measuredFiles_);
  bridge_ = std::make_unique<Bridge>(pageOrigin(config), [this](command::Call call, Answer answer) {
    dispatch(std::move(call), std::move(answer));
  });

  listings_ = std::make_unique<FileListings>(FileListings::Hooks{
      .inScope = [files =
                      localFiles_.get()](const std::string& path) { return files->covers(path); },
      .allowPicked = [files =
                          localFiles_.get()](const std::string& path) { files->allowPicked(path); },
      .trackPlaces = readTrackPlaces,
      .send =
          [this](event::ListedFiles part) {
            if (bridge_) bridge_->emit(std::move(part));
          },
  });

  pageScripts_ =
      makePageScripts(*context_.assets, bridge_->frameTokenScript(), localFiles_->baseUrl());
  assetScheme_ = AssetScheme{context_.assets,
                             contentSecurityPolicy(pageScripts_.hashes, localFiles_->origin())};
  // Launches still queued when the pool is freed at shutdown are dropped, and freed with it.
  launches_ = g_thread_pool_new_full(
      &Application::onLaunch, this,
      [](gpointer launch) { const std::unique_ptr<Launch> dropped(static_cast<Launch*>(launch)); },
      1, FALSE, nullptr);
  return true;
}

int Application::onCommandLine(GApplication*, GApplicationCommandLine* commandLine, gpointer data) {
  auto& self = *static_cast<Application*>(data);
  if (!g_application_command_line_get_is_remote(commandLine)) {
    if (!self.windowCreated_ && !self.failureStatus_) self.createWindow();
    return 0;
  }
  auto launch = std::make_unique<Launch>();
  int argc = 0;
  GStrvPtr argv(g_application_command_line_get_arguments(commandLine, &argc));
  launch->args.assign(argv.get(), argv.get() + argc);
  const char* cwd = g_application_command_line_get_cwd(commandLine);
  launch->cwd = cwd ? cwd : "";
  // Handed over one at a time, in arrival order, off the main thread.
  if (self.launches_) g_thread_pool_push(self.launches_, launch.release(), nullptr);
  return 0;
}

void Application::onLaunch(gpointer data, gpointer self) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  auto& app = *static_cast<Application*>(self);
  if (app.services_.secondLaunch) app.services_.secondLaunch(app, launch->args, launch->cwd);
}

void Application::onShutdown(GApplication*, gpointer data) {
  auto& self = *static_cast<Application*>(data);
  // The desktop's controls go first: they reach into the window and the page.
  self.mediaControls_.reset();
  // Nothing is heard once the player goes; the desktop may suspend again.
  self.keepAwake_.reset();
  // The window and its web view go before the services their page calls into. Left alive, they
  // would outlive this application in a process that runs the player again, and the page would
  // keep reaching the scheme handler and the bridge of a finished run. Its picture is kept for
  // the next start first.
  if (self.window_ && self.keptPicture_) self.keptPicture_->keepNow(self.view_);
  if (self.window_) gtk_window_destroy(self.window_);
  self.colorScheme_.reset();
  if (self.launches_) {
    g_thread_pool_free(self.launches_, TRUE, TRUE);
    self.launches_ = nullptr;
  }
  // The sound stops with the window.
  self.engine_.reset();
  if (self.stores_) self.stores_->shutdown();
  // A long decode is abandoned at its next buffer rather than waited for.
  if (self.analysis_) self.analysis_->shutdown();
  // A walk under way ends at its next folder or file.
  self.listings_.reset();
  if (self.keptLookups_) self.keptLookups_->shutdown();
}

void Application::createWindow() {
  windowCreated_ = true;
  const auto& config = context_.config;
  pageView_ = std::make_unique<PageView>(PageView::Setup{
      .config = config,
      .drawing = *drawing_,
      .assets = assetScheme_,
      .bridge = *bridge_,
      .scripts = pageScripts_.scripts,
      .origin = pageOrigin(config),
      .dataDirectory = dataDirectory(config),
      .cacheDirectory = cacheDirectory(config),
  });
  view_ = pageView_->view();
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  // Uploads and what plays belong to the page that made them: one loaded anew, after a crash say,
  // knows none of them.
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     auto& self = *static_cast<Application*>(data);
                     self.uploads_->clear();
                     if (self.visualizer_) self.visualizer_->clear();
                     if (self.engine_) self.engine_->stop();
                   }),
                   this);
  acceptFileDrops(GTK_WIDGET(view_),
                  {.hover = [this](bool over) { emit(event::FileDrag{over}); },
                   .dropped = [this](auto files) { takeDroppedFiles(std::move(files)); }});

  // The window's first frame shows the view as it last looked, until the page paints.
  keptPicture_ = std::make_unique<KeptViewPicture>(
      cacheDirectory(config) + "/view.png", PictureSize{config.window.width, config.window.height});
  keptPicture_->giveWayTo(view_);
  visualizer_ = std::make_unique<VisualizerSurface>();
  // The visualizer over the picture: once the page places it, the page has painted.
  window_ = createMainWindow(app_.get(), config.window, view_,
                             {keptPicture_->widget(), visualizer_->widget()}, menuBar_.get());
  keptPicture_->keepAtClose(window_, view_);
  paceDrawing();
  installWindowActions(window_, GTK_WIDGET(view_), [this](event::MenuCommandType command) {
    emit(event::MenuCommand{command});
  });
  windowExists_ = true;
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto& self = *static_cast<Application*>(data);
                     self.windowExists_ = false;
                     self.pageReloads_.cancel();
                     self.window_ = nullptr;
                     self.view_ = nullptr;
                     if (self.bridge_) self.bridge_->detach();
                   }),
                   this);
  if (windowHook()) windowHook()(window_, view_);
  // The web process starts with the load, and starts up while the window is realized and shown
  // rather than after; the page's listeners and the hook are in place by now.
  webkit_web_view_load_uri(view_, pageUrl(config).c_str());
  // Read and decoded while the web process starts.
  keptPicture_->showKept(gdk_display_get_default());
  gtk_window_present(window_);
}

// A file the user drops on the player joins the local-file scope, as one picked in the open
// dialog does, and goes to the page with its path.
void Application::takeDroppedFiles(std::vector<event::DroppedFile> dropped) {
  for (const auto& file : dropped) localFiles_->allowPicked(file.path);
  emit(event::DroppedFiles{std::move(dropped)});
}

// With a GPU the visualizer gets a frame for every display frame; where the CPU draws, fewer.
void Application::paceDrawing() { engine_->setFrameInterval(drawing_->frameInterval); }

void Application::onWebProcessTerminated(WebKitWebView* view,
                                         WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& self = *static_cast<Application*>(data);
  // No page is left to hear the track or to stop it.
  if (self.engine_) self.engine_->stop();
  self.pageReloads_.afterCrash(view, reason);
}

bool Application::hasWindow(std::string_view label) {
  return label == context_.config.window.label && windowExists_;
}

bool Application::showWindow(std::string_view label) {
  if (!hasWindow(label)) return false;
  onMainThreadWhileAlive(lifetime_, [this] {
    if (window_) gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
  });
  return true;
}

bool Application::focusWindow(std::string_view label) {
  if (!hasWindow(label)) return false;
  onMainThreadWhileAlive(lifetime_, [this] {
    if (window_) gtk_window_present(window_);
  });
  return true;
}

bool Application::emit(event::Event event) {
  onMainThreadWhileAlive(lifetime_, [this, event = std::move(event)] {
    if (bridge_) bridge_->emit(event);
  });
  return true;
}

}  // namespace quorl::gtk

// The window side is loaded only once this launch turns out to be the player (launcher.cpp).
extern "C" int quorl_gtk_run_application(const quorl::AppContext* context,
                                         const quorl::Services* services) {
  quorl::gtk::Application application(*context, *services);
  return application.run();
}
