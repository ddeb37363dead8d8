/*
 * Runs the player inside the test process and lets a test script its page, wait on conditions and
 * start further processes. runPlayer installs a window hook, starts the program and, once the page
 * has loaded, hands the test body a Page. JavaScript goes through Page::call, which starts an
 * asynchronous WebKit call and turns the main loop with spinUntil until the callback has filled a
 * shared Pending. The test body, the player and its web view therefore share one main loop, so a
 * wait that blocked the thread would stop the player too. The spawn functions start separate
 * processes, which waitForExit reaps on that same loop.
 */
#include "player_harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>

#include "platform/gtk/app/testing.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "run.h"

namespace quorl::e2e {
namespace {

// An upper bound, not a replacement: a wait that asked for less than this keeps its own shorter
// timeout.
constexpr std::chrono::milliseconds kWaitAfterAFailure{2000};

// Shared between the call and its callback: a call that timed out has returned, and an answer
// coming after that must find its state still alive.
struct Pending {
  bool done = false;
  Page::Outcome outcome;
};

// `data` is a heap-allocated shared_ptr, a second owner beside the one in call(). `owner` deletes
// that copy on each way out, and the Pending goes with whichever owner is last.
void onCalled(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<Pending>> owner(
      static_cast<std::shared_ptr<Pending>*>(data));
  auto& pending = **owner;
  gtk::GErrorPtr error;
  gtk::GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, gtk::out(error)));
  if (error) {
    pending.outcome.error = error->message;
  } else {
    // A body that returns nothing yields undefined, which becomes a null value without an error.
    // Parsing runs with exceptions off, since one thrown here would have to unwind through GLib's
    // C frames.
    gtk::GCharPtr json(jsc_value_is_undefined(value.get()) ? nullptr
                                                           : jsc_value_to_json(value.get(), 0));
    pending.outcome.value =
        json ? nlohmann::json::parse(json.get(), nullptr, false) : nlohmann::json();
  }
  // Set last, after either the error or the value is in place, because call() copies the outcome
  // as soon as it sees this flag.
  pending.done = true;
}

// Installed before any script of the page runs, in every page the view loads: the page's
// uncaught errors and unhandled rejections, kept for the harness to fail the test on, and the
// helpers tests read the page with.
constexpr const char* kPageScript = R"js((() => {
  const errors = [];
  Object.defineProperty(window, "__QUORL_TEST_ERRORS__", { value: errors });
  addEventListener("error", (e) =>
    errors.push(`${e.message} (${e.filename}:${e.lineno}:${e.colno})`));
  addEventListener("unhandledrejection", ({ reason }) =>
    errors.push(`unhandled rejection: ${reason instanceof Error ? `${reason.message}\n${reason.stack}` : String(reason)}`));

  const text = (selector) => document.querySelector(selector)?.textContent ?? null;
  const texts = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
  window.text = text;
  window.texts = texts;
  window.click = (selector) => document.querySelector(selector).click();
  window.colour = (selector, property) =>
    getComputedStyle(document.querySelector(selector))[property];
  // The box of an element in viewport pixels.
  window.box = (selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  // The engine's state as its latest event tells the page, and the tracks that ended, whether
  // the next one was loaded after or ran on from the last sample.
  let media = { paused: true, currentTime: 0, seeking: false };
  window.ends = 0;
  // The latest seek: where the engine took the track, and the furthest position it reported the
  // track playing at since (null until it did). Kept, since what it shows passes: near its end
  // the engine reports nothing more once the file is decoded to its end, and the queue starts
  // the track over at 0.
  let sought = null;
  window.sought = () => sought && { from: sought.from, furthest: sought.furthest };
  window.__QUORL_EVENTS__.listen("media", ({ payload }) => {
    media = payload;
    if (payload.type === "ended" || payload.type === "advance") window.ends++;
    if (payload.type === "seeking") {
      sought = { serial: payload.serial, from: payload.currentTime, furthest: null };
    }
    if (sought?.serial === payload.serial && !payload.paused && !payload.seeking) {
      sought.furthest = Math.max(sought.furthest ?? -Infinity, payload.currentTime);
    }
  });
  // What the player plays, from the engine's events and the queue view.
  window.player = () => ({
    current: text(".queueItem.active .queueName"),
    names: texts(".queueName"),
    statuses: texts(".queueStatus"),
    paused: media.paused,
    stalled: media.stalled ?? false,
    time: media.currentTime,
    seeking: media.seeking,
    duration: media.duration ?? null,
    event: media.type ?? null,
    error: media.error ?? null,
    slider: document.querySelector(".volumeControl input").value,
    button: document.querySelector(".playButton").getAttribute("aria-label"),
  });
  // Playing and moving forward, not merely unpaused: the engine reports its time at least as
  // the shown second changes while it plays.
  window.advancing = async () => {
    const before = media.currentTime;
    await new Promise((resolve) => setTimeout(resolve, 1300));
    return !media.paused && media.currentTime > before;
  };
  // Purrs asked for, and purrs the host has finished.
  window.purrs = 0;
  window.purrsDone = 0;
  const handler = window.webkit.messageHandlers.quorl;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (message) => {
    const answer = post(message);
    if (message?.cmd === "purr|play") {
      window.purrs++;
      const done = () => window.purrsDone++;
      answer.then(done, done);
    }
    return answer;
  };
})();
)js";

// Fails the test on every error the page reported since it loaded.
void checkPageErrors(Page& page) {
  // Uses call() and not eval(), which would add a failure of its own when the page can't answer.
  const auto reported = page.call("return window.__QUORL_TEST_ERRORS__ ?? [];");
  if (reported.error) return;  // the page is gone with its web process; the test says so itself
  for (const auto& error : reported.value) ADD_FAILURE() << "the page reported: " << error.dump();
}

}  // namespace

// Affects only documents loaded after it is added, so it has to be called before the load whose
// scripts it should precede. The content manager keeps its own reference, which is why the local
// one is dropped here. The script runs in the top frame only, not in iframes.
void addScriptAtDocumentStart(WebKitWebView* view, const char* source) {
  auto* script =
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

// Returns true as soon as `done` holds, and without turning the loop if it holds at once. The
// condition is tested before the deadline, so one that came true during the last turn still
// counts. With a condition that is never true it serves as a pause during which the player keeps
// running; the result is then false and can be ignored.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Conditions may change on other threads, which do not wake the main loop: a tick does.
  const guint tick = g_timeout_add(
      2, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      held = false;
      break;
    }
    // Sleeps until some source is ready. The 2 ms tick bounds that sleep, so without it an idle
    // loop could hold the wait past its deadline.
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return held;
}

// `body` is the body of an async function: it needs its own `return` to give a value and may use
// `await`. Script errors come back in the outcome and do not fail the test, so callers can decide
// what an error means.
Page::Outcome Page::call(const std::string& body) {
  auto pending = std::make_shared<Pending>();
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, onCalled,
      std::make_unique<std::shared_ptr<Pending>>(pending).release());
  // Giving up does not cancel the script. Its callback may still run later and write into the
  // Pending it co-owns, which nobody reads by then.
  if (!spinUntil([&] { return pending->done; }, std::chrono::seconds(60))) {
    return {nullptr, "no answer from the page within a minute"};
  }
  return pending->outcome;
}

// The failure is not fatal: the test goes on with whatever value the outcome holds, so a caller
// that indexes into the result should expect null after a failed script.
nlohmann::json Page::eval(const std::string& body) {
  auto outcome = call(body);
  EXPECT_FALSE(outcome.error) << "script failed: " << outcome.error.value_or("") << "\n" << body;
  return outcome.value;
}

// A script error counts as "not yet", so an expression may read an element that has still to
// appear. The deadline is checked only between looks: one look that gets no answer can take
// call()'s full minute, and a timeout of zero returns false without looking.
bool Page::waitFor(const std::string& expression, std::chrono::milliseconds timeout) {
  // Once the test has failed, the waits after the failure give up soon: a run of them at their
  // full length would outlast the test's time limit, and the limit cuts off the failure's report.
  if (::testing::Test::HasFailure()) timeout = std::min(timeout, kWaitAfterAFailure);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Boolean() turns a found element or a non-empty string into a plain true, which is what the
  // comparison below needs. The expression may contain `await`.
  const std::string body = "return Boolean(" + expression + ");";
  while (std::chrono::steady_clock::now() < deadline) {
    const auto outcome = call(body);
    if (!outcome.error && outcome.value == true) return true;
    // Between two looks at the page, the player runs on for a moment.
    spinUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  return false;
}

// Each test gets its own folder, such as "Playback.ThePurrIsHeardOverSilence"; outside a test it
// is "e2e". The same name used twice in one test gives the same path, so the later file replaces
// the earlier one.
std::filesystem::path Page::artifact(const std::string& name) {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const auto folder = std::filesystem::path(QUORL_E2E_ARTIFACTS) /
                      (test ? std::string(test->test_suite_name()) + "." + test->name() : "e2e");
  std::filesystem::create_directories(folder);
  return folder / name;
}

std::filesystem::path Page::screenshot(const std::string& name) {
  const auto file = artifact(name + ".png");
  // Shared with the callback, as in call(): a snapshot may come after the wait gave up.
  struct Snapshot {
    bool done = false;
    gtk::GObjectPtr<GdkTexture> texture;
  };
  auto snapshot = std::make_shared<Snapshot>();
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Snapshot>> owner(
            static_cast<std::shared_ptr<Snapshot>*>(data));
        auto& snapshot = **owner;
        snapshot.texture =
            gtk::adopt(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
        snapshot.done = true;
      },
      std::make_unique<std::shared_ptr<Snapshot>>(snapshot).release());
  // The result is ignored because the texture tells the outcome: after a timeout or a failed
  // snapshot it is empty, nothing is written, and the returned path may name no file.
  spinUntil([&] { return snapshot->done; }, std::chrono::seconds(20));
  if (snapshot->texture) gdk_texture_save_to_png(snapshot->texture.get(), file.c_str());
  return file;
}

// Returns only when the application has quit, with its exit status. That is why the hook and the
// signal handler may point at `state` and `atStart` on this stack frame.
int runPlayer(const std::function<void(Page&)>& body, const std::vector<std::string>& args,
              const std::function<void(GtkWindow*, WebKitWebView*)>& atStart) {
  struct Run {
    std::function<void(Page&)> body;
    // Empty until the window hook runs, since a Page needs the window and view that the program
    // creates.
    std::optional<Page> page;
    bool started = false;
  } state{body, std::nullopt, false};
  gtk::testing::setWindowHook([&state, &atStart](GtkWindow* window, WebKitWebView* view) {
    state.page.emplace(window, view);
    // Added in the hook, ahead of `atStart`, so that the page's first load already has the
    // helpers.
    addScriptAtDocumentStart(view, kPageScript);
    if (atStart) atStart(window, view);
    g_signal_connect(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
          auto& state = *static_cast<Run*>(data);
          // The signal comes for each stage of each load. A test that reloads the page must not
          // have its body started a second time.
          if (event != WEBKIT_LOAD_FINISHED || state.started) return;
          state.started = true;
          // The body turns the main loop itself, so it starts from an idle callback, once WebKit's
          // load signal has returned, and not nested inside it.
          g_idle_add_once(
              [](gpointer data) {
                auto& state = *static_cast<Run*>(data);
                EXPECT_TRUE(state.page->waitFor("document.querySelector('.appShell')"))
                    << "the main view never appeared";
                // What the window shows is the page itself from now on, not the
                // picture of it kept by a start before.
                EXPECT_TRUE(spinUntil(
                    [&state] { return !gtk::testing::keptViewPictureShown(state.page->view()); },
                    std::chrono::seconds(10)))
                    << "the kept picture never gave way to the page";
                // A failed ASSERT in the body returns only from the body, so the error check and
                // the quit still follow. Page errors are read before quitting, while the page can
                // answer; without the quit, run() below would not return.
                state.body(*state.page);
                checkPageErrors(*state.page);
                g_application_quit(g_application_get_default());
              },
              data);
        }),
        &state);
  });
  std::vector<std::string> arguments{playerExecutable().string()};
  arguments.insert(arguments.end(), args.begin(), args.end());
  const int status = quorl::run(std::move(arguments));
  // The hook captures locals of this function by reference, so it is removed before they go out of
  // scope.
  gtk::testing::setWindowHook(nullptr);
  return status;
}

std::filesystem::path playerExecutable() { return QUORL_PLAYER_EXECUTABLE; }

namespace {

// `args` as the NULL-ended array GLib takes; it points into `args`.
std::vector<char*> argumentVector(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

// The child is left unreaped so that waitForExit can collect its status; whoever takes the pid has
// to do so. A null `environment` passes on this process's own.
GPid spawnPlayer(const std::vector<std::string>& args, const std::string& cwd, char** environment) {
  std::vector<std::string> owned{playerExecutable().string()};
  owned.insert(owned.end(), args.begin(), args.end());
  auto argv = argumentVector(owned);
  GPid pid = 0;
  gtk::GErrorPtr error;
  g_spawn_async(cwd.c_str(), argv.data(), environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                &pid, gtk::out(error));
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  return pid;
}

// Here the first argument is the program itself, looked up in PATH, so `args` must not be empty.
// Only standard output is piped, and the caller owns that descriptor as well as the pid.
Piped spawnPiped(const std::vector<std::string>& args) {
  auto owned = args;
  auto argv = argumentVector(owned);
  Piped piped;
  gtk::GErrorPtr error;
  g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                           GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                           nullptr, &piped.pid, nullptr, &piped.out, nullptr, gtk::out(error));
  EXPECT_EQ(error, nullptr) << args.front() << ": " << (error ? error->message : "");
  return piped;
}

// Polls with WNOHANG while the loop turns, so a player in this process can go on serving the child
// it waits for. After a minute it returns -1 and leaves the child running.
int waitForExit(GPid pid) {
  int status = 0;
  const bool exited =
      spinUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60));
  if (!exited) return -1;
  // Follows the shell's convention: exit(3) gives 3, and an end by SIGTERM, signal 15, gives 128 +
  // 15 = 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int launch(const std::vector<std::string>& args, const std::string& cwd) {
  return waitForExit(spawnPlayer(args, cwd));
}

}  // namespace quorl::e2e
