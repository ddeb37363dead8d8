#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/audio_files.h"

namespace quorl {

// The most audio files one request adds: a request naming a whole disk stops here, not when the
// queue has swallowed it.
inline constexpr std::size_t kListingFileLimit = 10000;
// The most names read from one folder; a folder of more is no music folder, and holding every
// name of it would cost memory without bound.
inline constexpr std::size_t kFolderEntryLimit = 100000;
// The most files of one folder whose tags are read for their track numbers: an album is far
// smaller, and reading every file of a large folder would hold its first files back.
inline constexpr std::size_t kTaggedFolderLimit = 200;
// How deep folders are followed below the one named.
inline constexpr std::size_t kFolderDepthLimit = 32;

// A track's place on its release, from its tags.
struct TrackPlace {
  int disc = 0;  // 0 when the tags name none
  int track = 0;

  friend bool operator==(const TrackPlace&, const TrackPlace&) = default;
};

// What one request found besides its files.
struct ListingTally {
  // Playlist entries and files in folders left out: outside the scope, missing, not audio, a
  // network address, a playlist deeper than one level.
  std::size_t skipped = 0;
  // The request reached kListingFileLimit (or a folder kFolderEntryLimit) and the rest was left.
  bool capped = false;
  // A sentence for each playlist that could not be read, naming it.
  std::vector<std::string> problems;
};

struct ListingHooks {
  // Whether a canonical path lies where the player may read.
  std::function<bool(const std::string& path)> inScope;
  // The places of one folder's files (canonical paths, in order), one for each, nothing for a
  // file whose tags name no track number. May be left empty: names alone order then.
  std::function<std::vector<std::optional<TrackPlace>>(const std::vector<std::string>& paths)>
      trackPlaces;
  // The next files found, in their order; called for each folder and playlist.
  std::function<void(std::vector<CliAudioFile> files)> found;
  // Asked between folders; true ends the walk early (the player is closing).
  std::function<bool()> stopped;
};

// The audio files that `inputs` name, each made absolute against `cwd` as resolveAudioFile does:
// an audio file as itself; a folder as the audio files below it, each folder's own files first
// (by their track and disc numbers when every one carries a track number, else by name), then
// its folders, every name compared as naturalLess does; a playlist (.m3u, .m3u8, .pls, .xspf) as
// its entries in order, relative ones read against its folder, a playlist among them read in
// turn but one that names another ignored. Hidden files and folders are skipped; a link is
// followed only where it leads into the scope, and a folder reached twice is read once. What
// folders and playlists hold must lie in the scope; `picked` (the user chose the inputs in the
// open dialog or dropped them) adds each chosen folder, and each chosen playlist's folder, to it.
// Reads the file system and blocks: for a worker thread.
ListingTally listAudioFiles(const std::vector<std::string>& inputs, std::string_view cwd,
                            bool picked, const ListingHooks& hooks,
                            std::size_t maxFiles = kListingFileLimit);

}  // namespace quorl
