/*
 * Turns a track's picture into a file the page may read. coverOf takes the picture from the tags
 * or from beside the track, keeps it under its SHA-256 digest, then allows its path; reuse does
 * the last step for a cover already kept. Both record the file name in handedOut_, under the one
 * mutex.
 */
#include "platform/gtk/analysis/track_covers.h"

#include <glib.h>

#include <utility>

#include "lib/cover_art.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

TrackCovers::TrackCovers(std::filesystem::path folder, Open open, Allow allow,
                         std::uint64_t byteLimit)
    : folder_(std::move(folder)),
      open_(std::move(open)),
      allow_(std::move(allow)),
      byteLimit_(byteLimit) {}

std::optional<std::string> TrackCovers::coverOf(const StreamTags& tags,
                                                const command::MediaSource& source) const {
  auto picture = tags.picture();
  // An upload has no folder of its own to look in.
  if (!picture && !source.upload) {
    picture = sideCoverPicture(source.path, [this](const std::string& path) {
      return open_(command::MediaSource{.path = path, .upload = std::nullopt});
    });
  }
  if (!picture) return std::nullopt;
  const GCharPtr digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(picture->data()), picture->size()));
  if (!digest) return std::nullopt;
  const std::lock_guard lock(mutex_);
  auto kept = keepCover(folder_, digest.get(), *picture);
  if (!kept.ok()) return std::nullopt;
  // Bounded as each cover is first handed out in a run: the folder grows only then.
  if (handedOut_.insert(kept.value().filename().string()).second) {
    boundKeptCovers(folder_, handedOut_, byteLimit_);
  }
  allow_(kept.value());
  return kept.value().string();
}

bool TrackCovers::reuse(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  if (!useKeptCover(folder_, path)) return false;
  // Nothing was added to the folder, so it needs no bounding here.
  handedOut_.insert(std::filesystem::path(path).filename().string());
  allow_(path);
  return true;
}

bool TrackCovers::keeps(std::string_view path) const { return isKeptCover(folder_, path); }

}  // namespace quorl::gtk
