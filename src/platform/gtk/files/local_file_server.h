#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "lib/local_files.h"
#include "lib/result.h"
#include "lib/uploads.h"

namespace quorl::gtk {

// Serves files inside the local-file scope over HTTP on loopback, as the page's local-file URLs.
// Every URL carries a per-run secret as its first path segment: any local user or program can reach
// loopback, so without it any process could read the user's files. Runs on a thread and main
// context of its own, so streaming never waits on the window. Under the same secret, the page
// uploads the files it has no path for into `uploads` (upload_route.h), which must outlive the
// server.
class LocalFileServer {
 public:
  LocalFileServer(LocalFileScope scope, std::string pageOrigin, Uploads& uploads);
  LocalFileServer(const LocalFileServer&) = delete;
  LocalFileServer& operator=(const LocalFileServer&) = delete;
  ~LocalFileServer();

  Result<bool> start();
  // "http://127.0.0.1:PORT" and "http://127.0.0.1:PORT/SECRET/".
  const std::string& origin() const { return origin_; }
  const std::string& baseUrl() const { return baseUrl_; }
  // A file the user picked in the open dialog joins the scope for the rest of the run.
  void allowPicked(const std::filesystem::path& file);
  // Judges a path named directly rather than through a URL, by the same scope at the same moment
  // as a request for it. Callable from any thread.
  LocalFileCheck check(std::string_view path);
  // Whether a canonical path, a file's or a folder's, lies in the scope by its name; callable
  // from any thread.
  bool covers(std::string_view canonicalPath);

  struct Running;

 private:
  LocalFileScope scope_;
  std::mutex scopeMutex_;
  std::string pageOrigin_;
  Uploads& uploads_;
  std::string secret_;
  std::string origin_;
  std::string baseUrl_;
  std::unique_ptr<Running> running_;
  std::thread thread_;

  friend struct Request;
};

}  // namespace quorl::gtk
