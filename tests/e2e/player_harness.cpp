#include "player_harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "lib/run.h"
#include "platform/gtk/testing.h"

namespace quorl::e2e {
namespace {

struct Pending {
  bool done = false;
  Page::Outcome outcome;
};

void onCalled(GObject* view, GAsyncResult* result, gpointer data) {
  auto& pending = *static_cast<Pending*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error) {
    pending.outcome.error = error->message;
    g_error_free(error);
  } else {
    char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
    pending.outcome.value = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
    g_free(json);
    g_object_unref(value);
  }
  pending.done = true;
}

}  // namespace

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

Page::Outcome Page::call(const std::string& body) {
  Pending pending;
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, onCalled, &pending);
  spinUntil([&] { return pending.done; }, std::chrono::seconds(60));
  return pending.outcome;
}

nlohmann::json Page::eval(const std::string& body) {
  auto outcome = call(body);
  EXPECT_FALSE(outcome.error) << "script failed: " << outcome.error.value_or("") << "\n" << body;
  return outcome.value;
}

bool Page::waitFor(const std::string& expression, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string body = "return Boolean(" + expression + ");";
  while (std::chrono::steady_clock::now() < deadline) {
    const auto outcome = call(body);
    if (!outcome.error && outcome.value == true) return true;
    spinUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  return false;
}

std::filesystem::path Page::screenshot(const std::string& name) {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const auto folder = std::filesystem::path(QUORL_E2E_ARTIFACTS) /
                      (test ? std::string(test->test_suite_name()) + "." + test->name() : "e2e");
  std::filesystem::create_directories(folder);
  const auto file = folder / (name + ".png");
  struct Snapshot {
    bool done = false;
    GdkTexture* texture = nullptr;
  } snapshot;
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto& snapshot = *static_cast<Snapshot*>(data);
        snapshot.texture =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        snapshot.done = true;
      },
      &snapshot);
  spinUntil([&] { return snapshot.done; }, std::chrono::seconds(20));
  if (snapshot.texture) {
    gdk_texture_save_to_png(snapshot.texture, file.c_str());
    g_object_unref(snapshot.texture);
  }
  return file;
}

int runPlayer(const std::function<void(Page&)>& body) {
  struct Run {
    std::function<void(Page&)> body;
    std::optional<Page> page;
    bool started = false;
  } state{body, std::nullopt, false};
  gtk::testing::setWindowHook([&state](GtkWindow* window, WebKitWebView* view) {
    state.page.emplace(window, view);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       auto& state = *static_cast<Run*>(data);
                       if (event != WEBKIT_LOAD_FINISHED || state.started) return;
                       state.started = true;
                       g_idle_add_once(
                           [](gpointer data) {
                             auto& state = *static_cast<Run*>(data);
                             EXPECT_TRUE(state.page->waitFor("document.querySelector('.appShell')"))
                                 << "the main view never appeared";
                             state.body(*state.page);
                             g_application_quit(g_application_get_default());
                           },
                           data);
                     }),
                     &state);
  });
  quorl::run();
  gtk::testing::setWindowHook(nullptr);
  return 0;
}

std::filesystem::path playerExecutable() { return QUORL_PLAYER_EXECUTABLE; }

GPid spawnPlayer(const std::vector<std::string>& args, const std::string& cwd, char** environment) {
  std::vector<std::string> owned{playerExecutable().string()};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  g_spawn_async(cwd.c_str(), argv.data(), environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                &pid, &error);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  return pid;
}

int waitForExit(GPid pid) {
  int status = 0;
  const bool exited =
      spinUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60));
  if (!exited) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int launch(const std::vector<std::string>& args, const std::string& cwd) {
  return waitForExit(spawnPlayer(args, cwd));
}

}  // namespace quorl::e2e
