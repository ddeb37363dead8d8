// The page in the real web view: served from the executable, under its content security policy,
// in a window of the configured size and place.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_session_manager.h"
#include "fixtures.h"
#include "player_harness.h"
#include "sound.h"

// Last: X11's macros clash with names in the headers above.
#include <gdk/x11/gdkx.h>

namespace quorl::e2e {
namespace {

using namespace std::chrono_literals;

TEST(Page, LoadsFromTheExecutableUnderItsPolicy) {
  runPlayer([](Page& page) {
    EXPECT_EQ(page.eval("return document.title;"), "Quorl Player");
    EXPECT_EQ(page.eval("return location.origin + location.pathname;"),
              "quorl://localhost/index.html");
    EXPECT_EQ(page.eval("return document.styleSheets.length;"), 1);

    // An inline script is refused: only the policy's hashes and the page's own files may run. An
    // inline script allowed to run would have run as it was inserted, before the policy's report
    // of the refusal is awaited.
    const auto inlineScript = page.eval(R"js(
      const violations = [];
      const reported = new Promise((resolve) =>
        document.addEventListener("securitypolicyviolation", (e) => {
          violations.push(e.violatedDirective);
          resolve();
        }));
      const script = document.createElement("script");
      script.textContent = "window.inlineRan = true;";
      document.body.append(script);
      await reported;
      return { ran: window.inlineRan === true, violations };
    )js");
    EXPECT_EQ(inlineScript["ran"], false);
    EXPECT_EQ(inlineScript["violations"], nlohmann::json::array({"script-src-elem"}));

    // The page's own files load as script, style, image or media, never by fetch.
    const auto ownFile = page.call("return (await fetch('/index.html')).status;");
    EXPECT_TRUE(ownFile.error) << "fetching the page's own file was allowed";

    // The host's bridge and events are there before the page's module ran.
    EXPECT_EQ(page.eval("return typeof window.__QUORL_IPC__.invoke;"), "function");
    EXPECT_EQ(page.eval("return typeof window.__QUORL_EVENTS__.listen;"), "function");
    EXPECT_EQ(page.eval("return "
                        "/^http:\\/\\/127\\.0\\.0\\.1:\\d+\\/[0-9a-f]{64}\\/$/"
                        ".test(window.__QUORL_LOCAL_FILES__);"),
              true);
    page.screenshot("empty-main-view");
  });
}

TEST(Page, OpensAtItsSizeCentredAndKeepsItsMinimum) {
  runPlayer([](Page& page) {
    auto* view = GTK_WIDGET(page.view());
    ASSERT_TRUE(
        spinUntil([&] { return gtk_widget_get_width(view) > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(gtk_widget_get_width(view), 1120);
    EXPECT_EQ(gtk_widget_get_height(view), 760);
    EXPECT_EQ(page.eval("return [innerWidth, innerHeight];"), nlohmann::json::array({1120, 760}));

    // Centred in the 1280 x 800 screen of the virtual display, which has no panels.
    auto* surface = gtk_native_get_surface(GTK_NATIVE(page.window()));
    auto* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0,
                          0, &x, &y, &child);
    const int windowHeight = gdk_surface_get_height(surface);
    EXPECT_EQ(x, (1280 - gdk_surface_get_width(surface)) / 2);
    EXPECT_EQ(y, (800 - windowHeight) / 2);
    EXPECT_EQ(gdk_surface_get_width(surface), 1120);

    // Two frames painted after the request: the window has been laid out at the size it allows.
    int painted = 0;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(page.window()));
    const gulong counting = g_signal_connect(
        clock, "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer painted) { ++*static_cast<int*>(painted); }),
        &painted);
    gtk_window_set_default_size(page.window(), 400, 300);
    gtk_widget_queue_resize(GTK_WIDGET(page.window()));
    EXPECT_TRUE(spinUntil([&] { return painted >= 2; }, std::chrono::seconds(10)));
    g_signal_handler_disconnect(clock, counting);
    EXPECT_GE(gtk_widget_get_width(view), 860);
    EXPECT_GE(gtk_widget_get_height(view), 620);
  });
}

// The web processes serving this test's session, found by name and by the session's runtime
// folder in their environment.
std::vector<pid_t> webProcessesOfThisSession() {
  const std::string runtime = std::string("XDG_RUNTIME_DIR=") + g_getenv("XDG_RUNTIME_DIR");
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (command.rfind("WebKitWebProces", 0) != 0) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    const std::string variables((std::istreambuf_iterator<char>(environ)),
                                std::istreambuf_iterator<char>());
    if (variables.find(runtime + '\0') != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// Kills every web process of this session outright, as a crash would end them.
void killWebProcesses() {
  const auto processes = webProcessesOfThisSession();
  ASSERT_FALSE(processes.empty());
  for (const pid_t process : processes) kill(process, SIGKILL);
}

// A fresh page: the main view again, without anything the old page held.
bool cameBack(Page& page) {
  return page.waitFor("document.querySelector('.appShell') && window.beforeTheCrash === undefined");
}

TEST(Page, ComesBackWhenItsWebProcessDiesAndPlaysTheNextRequest) {
  FakeSessionManager manager;
  fixtures::writeTone("tone.wav", 30);
  runPlayer([&](Page& page) {
    fixtures::later({"tone.wav"});
    ASSERT_TRUE(fixtures::playing(page, "tone.wav"));
    ASSERT_TRUE(sound::listenFor(sound::toneOver(0.01)));
    ASSERT_TRUE(spinUntil([&] { return manager.held().size() == 1; }, 20s));
    // Without the queue kept, the new page loads no track: only the engine can tell the desktop
    // that nothing is heard any more.
    page.eval("window.click(\"[aria-label='Open preferences']\");");
    ASSERT_TRUE(page.waitFor("document.querySelector('.settingsPanel')"));
    page.eval("window.click(\"[aria-label='Keep the queue']\");");
    ASSERT_TRUE(
        spinUntil([] { return !fixtures::storedPreferences().value("keepQueue", true); }, 10s));
    page.eval("window.beforeTheCrash = true;");
    killWebProcesses();
    ASSERT_TRUE(cameBack(page));
    EXPECT_EQ(page.eval("return document.title;"), "Quorl Player");
    EXPECT_TRUE(sound::listenFor(sound::silent)) << "the dead page's track still sounds";
    EXPECT_TRUE(spinUntil([&] { return manager.held().empty(); }, 20s))
        << "the dead page's track keeps the desktop awake";

    fixtures::later({"tone.wav"});
    EXPECT_TRUE(fixtures::playing(page, "tone.wav"));
    EXPECT_TRUE(sound::listenFor(sound::toneOver(0.01)));
  });
}

// A page whose process keeps dying is loaded again a few times a minute, not in a tight loop.
TEST(Page, ComesBackOnlyAFewTimesAMinuteWhenItsWebProcessKeepsDying) {
  runPlayer([](Page& page) {
    for (int crash = 1; crash <= 3; ++crash) {
      page.eval("window.beforeTheCrash = true;");
      killWebProcesses();
      ASSERT_TRUE(cameBack(page)) << "after crash " << crash;
    }
    killWebProcesses();
    // Nothing is to happen for the rest of the minute; a few seconds show it is not at once.
    EXPECT_FALSE(page.waitFor("document.querySelector('.appShell')", std::chrono::seconds(5)))
        << "the page came back a fourth time within the minute";
  });
}

// The harness fails a test on any error the page reports, thrown or rejected with no one to
// catch it.
TEST(Harness, FailsATestOnAnErrorThePageReports) {
  EXPECT_NONFATAL_FAILURE(
      runPlayer([](Page& page) {
        page.eval("setTimeout(() => { throw new Error('thrown in a timer'); });");
        page.waitFor("window.__QUORL_TEST_ERRORS__.length > 0");
      }),
      "thrown in a timer");
  EXPECT_NONFATAL_FAILURE(runPlayer([](Page& page) {
                            page.eval("Promise.reject(new Error('rejected unheard'));");
                            page.waitFor("window.__QUORL_TEST_ERRORS__.length > 0");
                          }),
                          "rejected unheard");
}

TEST(Harness, AnswersThePlayersExitStatus) {
  // Without a display the player cannot start; the test goes on to see how it ended.
  g_unsetenv("DISPLAY");
  bool ran = false;
  EXPECT_EQ(runPlayer([&](Page&) { ran = true; }), 101);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quorl::e2e
