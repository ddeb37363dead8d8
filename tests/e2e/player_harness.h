#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorl::e2e {

// The page of the running player, driven from the test on the main thread. Waits spin the main
// loop, so the player keeps running while a test waits.
class Page {
 public:
  Page(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Runs `body` as the body of an async function in the page and answers its JSON result, or
  // the error text when it throws or rejects.
  struct Outcome {
    nlohmann::json value;
    std::optional<std::string> error;
  };
  Outcome call(const std::string& body);
  // The result of `body`, failing the test when it throws.
  nlohmann::json eval(const std::string& body);
  // Spins until the expression is truthy; false when it never became so.
  bool waitFor(const std::string& expression,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Where a file named `name` goes in the test's artifact folder.
  std::filesystem::path artifact(const std::string& name);
  // Saves the web view's picture under the test's artifact folder.
  std::filesystem::path screenshot(const std::string& name);

 private:
  GtkWindow* window_;
  WebKitWebView* view_;
};

// Runs `source` in the view's page before any of the page's own scripts, at every load.
void addScriptAtDocumentStart(WebKitWebView* view, const char* source);

// Spins the main loop until `done` holds or the timeout passes.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Starts the player in this process (its real run(), with the real window and web view), runs
// `body` once the page has drawn its first picture, then quits. `args` follow the program path on
// its command line; `atStart`, when given, is called with the window and its view as soon as they
// exist, before the page loads and the window shows. Answers the player's exit status.
int runPlayer(const std::function<void(Page&)>& body, const std::vector<std::string>& args = {},
              const std::function<void(GtkWindow*, WebKitWebView*)>& atStart = {});

// The shipped executable, for launches in a process of their own.
std::filesystem::path playerExecutable();

// Starts the shipped executable in a process of its own; `environment` replaces this process's
// when given (a launch without a display, say).
GPid spawnPlayer(const std::vector<std::string>& args, const std::string& cwd,
                 char** environment = nullptr);

// Spins the main loop while waiting, since the player in this process may have to answer the
// launch. The exit status, 128 + the signal, or -1 when it did not end within a minute.
int waitForExit(GPid pid);

// A helper program (found on PATH) started with its standard output on a pipe, the caller's to
// read and close; pid 0, and a failed test, when it cannot start.
struct Piped {
  GPid pid = 0;
  int out = -1;
};
Piped spawnPiped(const std::vector<std::string>& args);

// A later launch handing `args` to the player of this process; its exit status.
int launch(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quorl::e2e
