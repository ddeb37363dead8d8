#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "lib/bridge_commands.h"
#include "lib/cover_art.h"
#include "lib/file_descriptor.h"
#include "lib/result.h"
#include "platform/gtk/gst/stream_tags.h"

namespace quorl::gtk {

// The covers of tracks, for the page and the desktop's panel: a track's embedded picture, else a
// cover.* or folder.* beside its file, read only as the local-file scope allows. Each is kept once
// in a folder private to the user, under a hash of its bytes, and joins the local-file scope so the
// page can show it. The folder is bounded: past `byteLimit`, the covers least recently used go,
// but none handed out in this run, which the page and the desktop's panel may show until it ends.
// The queue kept between runs is analysed again early in the next, so its covers, among the last
// used before, are handed out afresh; one pushed out all the same by covers new to that run is
// kept again from its track's file as that is analysed. Callable from any thread.
class TrackCovers {
 public:
  // Opens a file the page may read, as the engine and the analysis do.
  using Open = std::function<Result<FileDescriptor>(const command::MediaSource& source)>;
  // Lets the page read a kept cover.
  using Allow = std::function<void(const std::filesystem::path& cover)>;

  TrackCovers(std::filesystem::path folder, Open open, Allow allow,
              std::uint64_t byteLimit = kKeptCoversByteLimit);

  // The path of the track's kept cover; nothing when it has none or it cannot be kept.
  std::optional<std::string> coverOf(const StreamTags& tags,
                                     const command::MediaSource& source) const;
  // Hands out again a cover kept here by an earlier run, as coverOf would; false when it is gone.
  bool reuse(const std::string& path) const;
  // Whether `path` is a cover kept here, which alone the desktop's panel is pointed at.
  bool keeps(std::string_view path) const;

 private:
  std::filesystem::path folder_;
  Open open_;
  Allow allow_;
  std::uint64_t byteLimit_;
  // Keeping a cover, counting it handed out and bounding the folder go together, so that no
  // cover is dropped between being kept and being counted.
  mutable std::mutex mutex_;
  mutable std::set<std::string, std::less<>> handedOut_;
};

}  // namespace quorl::gtk
