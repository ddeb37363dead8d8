#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/file_descriptor.h"
#include "lib/result.h"

namespace quorl {

// The largest picture taken as a track's cover. Real covers are a few megabytes at most; a larger
// one is no cover at all rather than a burden on the disk, the page and the desktop's panel.
inline constexpr std::size_t kCoverByteLimit = 16 * 1024 * 1024;

// The extension a picture is kept under, judged by its leading bytes: "jpg", "png", "webp" or
// "gif"; nothing for anything else, which the page could not show or should not be handed.
std::optional<std::string_view> pictureExtension(std::string_view bytes);

// How much a file name beside a track is wanted as its cover, the lower the better: cover.* before
// folder.*, then jpg, jpeg, png, webp; letter case does not matter. Nothing for other names.
std::optional<int> sideCoverRank(std::string_view fileName);

// Opens a picture beside the track by its path, as the local-file scope allows it or not.
using OpenSideFile = std::function<Result<FileDescriptor>(const std::string& path)>;

// The bytes of the best picture named as a cover beside `audioFile` (sideCoverRank) that `open`
// lets through, is within kCoverByteLimit and is a picture (pictureExtension). Only so many names
// of the folder are looked at, so a folder of millions of files costs no more than a large one.
std::optional<std::string> sideCoverPicture(const std::filesystem::path& audioFile,
                                            const OpenSideFile& open);

// How much the kept covers may take together, the ones in use aside: a few albums' worth.
inline constexpr std::uint64_t kKeptCoversByteLimit = 64 * 1024 * 1024;

// Keeps `picture` in `folder` under its digest (the hex of a hash of its bytes) and its extension,
// readable by the user alone, and answers its path. A picture already kept is not written again,
// so every track of an album shares one file; it is marked as used now, for boundKeptCovers.
Result<std::filesystem::path> keepCover(const std::filesystem::path& folder,
                                        std::string_view digest, std::string_view picture);

// A kept cover as the bound on them weighs it.
struct KeptCover {
  std::string name;
  std::uint64_t size = 0;
  // When it was last kept or used, on any clock: the larger, the later.
  std::int64_t lastUsed = 0;
};

// The names of the covers to drop so that the rest take at most `limit` bytes: the least recently
// used first, never one named in `inUse`, which stay even when they alone take more. Covers used
// at the same moment go in the order of their names, so the same ones go every time.
std::vector<std::string> coversToDrop(std::vector<KeptCover> kept,
                                      const std::set<std::string, std::less<>>& inUse,
                                      std::uint64_t limit);

// Drops the covers of `folder` that coversToDrop chooses, judged by their sizes and times on disk.
// Only files named as keepCover names them are weighed or dropped.
void boundKeptCovers(const std::filesystem::path& folder,
                     const std::set<std::string, std::less<>>& inUse, std::uint64_t limit);

// Marks the cover at `path`, kept in `folder` by an earlier run, as used now; false when it is not
// a kept cover or is gone (the bound on the kept covers dropped it).
bool useKeptCover(const std::filesystem::path& folder, std::string_view path);

// Whether `path` names a cover keepCover could have written in `folder`: the only pictures the
// desktop's panel is pointed at.
bool isKeptCover(const std::filesystem::path& folder, std::string_view path);

}  // namespace quorl
