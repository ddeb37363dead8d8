#pragma once

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/audio_listing.h"
#include "lib/bridge_commands.h"
#include "lib/bridge_events.h"

namespace quorl::gtk {

// "list_audio_files": walks the folders and reads the playlists a request names on a worker
// thread of its own, one request after another in arrival order, so the window never waits on
// the disk. What is found goes to the page as it comes, the parts found while the main loop was
// busy sent together, so the first files can play while the rest is still being found.
class FileListings {
 public:
  struct Hooks {
    // Whether a canonical path lies in the local-file scope; called on the worker.
    std::function<bool(const std::string& path)> inScope;
    // A file the user chose, or found in what they chose, joins the scope; called on the worker
    // before the page hears of it.
    std::function<void(const std::string& path)> allowPicked;
    // The track numbers of one folder's files, given up once `stopped` answers true; called on
    // the worker.
    std::function<std::vector<std::optional<TrackPlace>>(const std::vector<std::string>& paths,
                                                         const std::function<bool()>& stopped)>
        trackPlaces;
    // Tells the page; called on the main thread.
    std::function<void(event::ListedFiles part)> send;
  };

  explicit FileListings(Hooks hooks);
  FileListings(const FileListings&) = delete;
  FileListings& operator=(const FileListings&) = delete;
  // Ends the walk under way at its next folder and waits for the worker.
  ~FileListings();

  // Main thread.
  void start(command::ListAudioFiles request);

 private:
  void work();
  void list(const command::ListAudioFiles& request);
  void post(event::ListedFiles part);
  void flush();

  Hooks hooks_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<command::ListAudioFiles> requests_;
  std::vector<event::ListedFiles> outgoing_;
  // The main loop's source that sends what is waiting, 0 when none is due.
  guint flushSource_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread worker_;
};

}  // namespace quorl::gtk
