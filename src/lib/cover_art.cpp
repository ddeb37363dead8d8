/*
 * Finds a cover picture beside an audio file, and keeps pictures in a folder under names made of a
 * digest and an extension. Leading bytes decide what counts as a picture, both when one is read
 * from a track's folder and when one is kept; names beside a track only rank the candidates. A
 * kept file's modification time stands for its last use: keeping or using it again sets that time
 * to now, and the bounding pass drops the oldest first until the total fits. Files whose names do
 * not fit the digest pattern are neither refreshed nor removed.
 */
#include "lib/cover_art.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/atomic_file.h"
#include "lib/text.h"

namespace quorl {
namespace {

// The order here and in the extensions below is the order of preference, since sideCoverRank ranks
// by index.
constexpr std::array<std::string_view, 2> kSideCoverNames = {"cover", "folder"};
constexpr std::array<std::string_view, 4> kSideCoverExtensions = {"jpg", "jpeg", "png", "webp"};
// These match what pictureExtension answers, hence no "jpeg". An extension added there but not
// here would be kept by keepCover, yet never refreshed or dropped.
constexpr std::array<std::string_view, 4> kKeptExtensions = {"jpg", "png", "webp", "gif"};
// Names of a track's folder looked at for a cover; an album's folder holds a few dozen.
constexpr std::size_t kListedNames = 4096;
// SHA-256 in hex.
constexpr std::size_t kDigestLength = 64;

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

template <std::size_t N>
std::optional<int> indexIgnoringCase(std::string_view text,
                                     const std::array<std::string_view, N>& choices) {
  for (std::size_t i = 0; i < N; ++i) {
    if (equalsIgnoringAsciiCase(text, choices[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Upper-case hex is refused, so a digest has a single spelling as a file name.
bool isDigest(std::string_view text) {
  return text.size() == kDigestLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The whole of an open regular file of at most kCoverByteLimit bytes.
std::optional<std::string> readPicture(const FileDescriptor& file) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) > kCoverByteLimit) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const auto read =
        ::pread(file.get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    // Zero means the file shrank after fstat; a partial picture is not returned. An empty file
    // skips the loop and yields an empty string, which pictureExtension refuses.
    if (read <= 0) return std::nullopt;
    got += static_cast<std::size_t>(read);
  }
  return bytes;
}

}  // namespace

std::optional<std::string_view> pictureExtension(std::string_view bytes) {
  if (startsWith(bytes, "\xFF\xD8\xFF")) return "jpg";
  if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) return "png";
  // Bytes 4 to 7 hold the RIFF size, which varies, so they are not compared. The length check
  // comes first because substr throws when it starts past the end.
  if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") {
    return "webp";
  }
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return "gif";
  return std::nullopt;
}

std::optional<int> sideCoverRank(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto name = indexIgnoringCase(fileName.substr(0, dot), kSideCoverNames);
  const auto extension = indexIgnoringCase(fileName.substr(dot + 1), kSideCoverExtensions);
  if (!name || !extension) return std::nullopt;
  // The name outweighs the extension: cover.webp ranks 0 * 4 + 3 = 3, ahead of folder.jpg at 1 * 4
  // + 0 = 4.
  return *name * static_cast<int>(kSideCoverExtensions.size()) + *extension;
}

std::optional<std::string> sideCoverPicture(const std::filesystem::path& audioFile,
                                            const OpenSideFile& open) {
  if (!audioFile.is_absolute()) return std::nullopt;
  const auto folder = audioFile.parent_path();
  std::vector<std::pair<int, std::string>> candidates;
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  for (std::size_t seen = 0; !error && entry != std::filesystem::directory_iterator();
       entry.increment(error)) {
    // Counts names that do not match too, which bounds the work in a huge folder; a cover listed
    // after the limit is not found.
    if (++seen > kListedNames) break;
    auto name = entry->path().filename().string();
    if (const auto rank = sideCoverRank(name)) candidates.emplace_back(*rank, std::move(name));
  }
  // Names that differ only in case rank alike; their byte order decides, so the same one wins
  // every time.
  std::sort(candidates.begin(), candidates.end());
  // A candidate that cannot be opened or read, or whose bytes are no known picture, gives way to
  // the next in rank.
  for (const auto& [rank, name] : candidates) {
    auto file = open((folder / name).string());
    if (!file.ok()) continue;
    auto picture = readPicture(file.value());
    if (picture && pictureExtension(*picture)) return picture;
  }
  return std::nullopt;
}

Result<std::filesystem::path> keepCover(const std::filesystem::path& folder,
                                        std::string_view digest, std::string_view picture) {
  const auto extension = pictureExtension(picture);
  if (!extension) return Error{"not a picture"};
  if (picture.size() > kCoverByteLimit) return Error{"the picture is too large"};
  // A name of 64 hex digits and a known extension holds no separator, so the file stays directly
  // inside `folder`.
  if (!isDigest(digest)) return Error{"not a digest: " + std::string(digest)};
  const auto file = folder / (std::string(digest) + "." + std::string(*extension));
  // Two analyses of one album may keep its cover at once; they would share a temporary file.
  static std::mutex writing;
  const std::lock_guard lock(writing);
  struct stat status {};
  // The name carries the digest, so an equal size is taken to mean the same picture and nothing is
  // rewritten; a file of another size is replaced.
  if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uint64_t>(status.st_size) == picture.size()) {
    // Used now: the bound on the kept covers drops the least recently used.
    ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
    return file;
  }
  auto written = replaceFileContents(file, picture);
  if (!written.ok()) return written.error();
  return file;
}

std::vector<std::string> coversToDrop(std::vector<KeptCover> kept,
                                      const std::set<std::string, std::less<>>& inUse,
                                      std::uint64_t limit) {
  std::uint64_t total = 0;
  for (const auto& cover : kept) total += cover.size;
  // Oldest first, with the name breaking ties so that the choice does not depend on the listing
  // order.
  std::sort(kept.begin(), kept.end(), [](const KeptCover& a, const KeptCover& b) {
    return std::tie(a.lastUsed, a.name) < std::tie(b.lastUsed, b.name);
  });
  std::vector<std::string> dropped;
  for (auto& cover : kept) {
    if (total <= limit) break;
    // Covers in use still count towards the total, which can therefore stay above the limit. With
    // a limit of 100 and sizes 60 (oldest, in use), 50 and 40, the total is 150: the 60 is passed
    // over, the 50 dropped, and the 40 stays.
    if (inUse.contains(cover.name)) continue;
    total -= cover.size;
    dropped.push_back(std::move(cover.name));
  }
  return dropped;
}

void boundKeptCovers(const std::filesystem::path& folder,
                     const std::set<std::string, std::less<>>& inUse, std::uint64_t limit) {
  std::vector<KeptCover> kept;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const auto path = entry->path();
    struct stat status {};
    // lstat does not follow links, so a symbolic link is not a regular file here and is left
    // alone.
    if (!isKeptCover(folder, path.string()) || ::lstat(path.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    kept.push_back({.name = path.filename().string(),
                    .size = static_cast<std::uint64_t>(status.st_size),
                    .lastUsed = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                                status.st_mtim.tv_nsec});
  }
  for (const auto& name : coversToDrop(std::move(kept), inUse, limit)) {
    ::unlink((folder / name).c_str());
  }
}

// False also when the file has gone or its time could not be set, so true means it was there and
// now counts as just used.
bool useKeptCover(const std::filesystem::path& folder, std::string_view path) {
  if (!isKeptCover(folder, path)) return false;
  const std::string file(path);
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return ::utimensat(AT_FDCWD, file.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isKeptCover(const std::filesystem::path& folder, std::string_view path) {
  const std::filesystem::path file(path);
  // Compares the paths as written, without touching the disk: `folder` must be spelled as in
  // `path`, and a trailing slash on it would match nothing.
  if (file.parent_path() != folder) return false;
  const auto name = file.filename().string();
  const auto dot = name.find('.');
  if (dot == std::string::npos || !isDigest(std::string_view(name).substr(0, dot))) return false;
  const auto extension = std::string_view(name).substr(dot + 1);
  return std::find(kKeptExtensions.begin(), kKeptExtensions.end(), extension) !=
         kKeptExtensions.end();
}

}  // namespace quorl
