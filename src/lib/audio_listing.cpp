/*
 * Finds the audio files that a request's inputs stand for and hands them to the hooks in parts
 * while the search still runs. listAudioFiles makes one Listing, gives it the inputs in turn and
 * calls take() last, which passes on the single files still waiting. Each input is canonicalised
 * and then treated as a folder, a playlist or a single file. The parts all go out through emit(),
 * which holds the file cap, and waiting single files go out before a folder or playlist starts, so
 * the order of the inputs is kept. The tally, the count and the visited and chosen folders are
 * shared by the whole request.
 */
#include "lib/audio_listing.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include <sys/stat.h>

#include "lib/atomic_file.h"
#include "lib/natural_order.h"
#include "lib/playlists.h"
#include "lib/text.h"

namespace quorl {
namespace {

// A NUL would end the path early at c_str() and resolve some other file. A missing file or a
// dangling link gives nothing.
std::optional<std::string> canonicalOf(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  char canonical[PATH_MAX];
  if (::realpath(path.c_str(), canonical) == nullptr) return std::nullopt;
  return std::string(canonical);
}

// The result points into `path`, which has to outlive it.
std::string_view nameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "/a/b.m3u" gives "/a", and "/b.m3u" gives "/", where cutting at the slash would leave an empty
// text.
std::string_view folderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// A leading dot marks a hidden file, so ".mp3" has no extension here, while "a.MP3" passes.
bool hasAudioExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && isAudioExtension(name.substr(dot + 1));
}

// Whether `path` lies below `root` with no hidden name on the way.
bool visibleBelow(std::string_view path, std::string_view root) {
  // The '/' after the root is asked for so that "/music2/a.mp3" does not pass as lying below
  // "/music". The root "/" brings its own slash, and any absolute path is below it.
  if (root != "/" &&
      (!path.starts_with(root) || path.size() <= root.size() || path[root.size()] != '/')) {
    return false;
  }
  // Hidden parts of the root itself do not count. Below "/music", "/music/a/.b/c.mp3" leaves
  // "a/.b/c.mp3", caught by "/.", and "/music/.b" leaves ".b", caught by its first character.
  const auto rest = path.substr(root == "/" ? 1 : root.size() + 1);
  return rest.find("/.") == std::string_view::npos && !rest.starts_with('.');
}

// The conversion can change the bytes of a name that is not valid UTF-8, so system calls use the
// canonical bytes and never this result.
CliAudioFile audioFile(const std::string& canonical) {
  return CliAudioFile{toValidUtf8(canonical), toValidUtf8(nameOf(canonical))};
}

// `name` is the name found in the folder and decides the order; `canonical` is what gets opened.
// For a link the two can differ, so a link sorts by its own name.
struct FolderEntry {
  std::string name;
  std::string canonical;
  bool folder;
};

// The state of one request. The hooks are held by reference and have to outlive it; after take()
// the tally has been moved out, so no input may follow.
class Listing {
 public:
  Listing(bool picked, const ListingHooks& hooks, std::size_t maxFiles)
      : picked_(picked), hooks_(hooks), maxFiles_(maxFiles) {}

  // An input that is missing, or is neither folder, playlist nor audio file, is dropped without
  // being counted as skipped.
  void input(const std::string& candidate) {
    if (full()) return;
    const auto canonical = canonicalOf(candidate);
    if (!canonical) return;
    struct stat status {};
    if (::stat(canonical->c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
      // Added before the walk starts, because the walk asks inScope() about each thing it finds.
      if (picked_) chosen_.push_back(*canonical);
      emitNamed();
      folder(*canonical, status, 0);
    } else if (S_ISREG(status.st_mode)) {
      const auto name = nameOf(*canonical);
      if (playlistFormatOf(name)) {
        // The playlist's folder joins the scope, so entries beside or below it are accepted;
        // entries elsewhere still need the hook's consent.
        if (picked_) chosen_.emplace_back(folderOf(*canonical));
        emitNamed();
        playlist(*canonical, 0);
      } else if (hasAudioExtension(name)) {
        // Named itself, a file is answered as resolveAudioFile answers it; the scope judges it
        // when it is played.
        named(audioFile(*canonical));
      }
    }
  }

  ListingTally take() {
    emitNamed();
    return std::move(tally_);
  }

 private:
  // `capped` is also set by a folder with too many names, so such a folder ends the request once
  // its own files are handed on.
  bool full() const { return tally_.capped || (hooks_.stopped && hooks_.stopped()); }

  // The hook is asked first. A chosen folder then admits what lies below it, except through a
  // hidden name.
  bool inScope(const std::string& canonical) const {
    if (hooks_.inScope && hooks_.inScope(canonical)) return true;
    return std::any_of(chosen_.begin(), chosen_.end(),
                       [&](const std::string& root) { return visibleBelow(canonical, root); });
  }

  // Hands the files on, as many as the cap leaves room for.
  void emit(std::vector<CliAudioFile> files) {
    if (files.empty()) return;
    // Capped only once a file beyond the cap turns up: a request of exactly the cap lost nothing.
    if (files.size() > maxFiles_ - count_) {
      files.resize(maxFiles_ - count_);
      tally_.capped = true;
    }
    // The count never passes maxFiles_, so the subtraction above cannot wrap. With a cap of 10000
    // and 9990 counted, a part of 15 files is cut to 10 and the request is marked capped.
    count_ += files.size();
    if (!files.empty()) hooks_.found(std::move(files));
  }

  // Files named one by one go on in parts that double: the first at once, as a launch plays it,
  // and a request naming thousands in a dozen parts, each of which costs the page a copy of its
  // queue and a redraw, rather than in one part a file.
  void named(CliAudioFile file) {
    named_.push_back(std::move(file));
    // Seven files go out as 1, 2 and 4. The second test hands the files on as soon as they would
    // pass the cap, so that emit() marks the request capped and later inputs are not looked at.
    if (named_.size() >= namedPart_ || count_ + named_.size() > maxFiles_) {
      namedPart_ *= 2;
      emitNamed();
    }
  }

  void emitNamed() { emit(std::exchange(named_, {})); }

  void folder(const std::string& path, const struct stat& status, std::size_t depth) {
    // Device and inode identify a folder whatever path led to it, which also ends a cycle of
    // links.
    if (!visited_.emplace(status.st_dev, status.st_ino).second) return;
    if (depth > kFolderDepthLimit || full()) return;
    std::vector<FolderEntry> files;
    std::vector<FolderEntry> folders;
    read(path, files, folders);
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return naturalLess(a.name, b.name); });
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return naturalLess(a.name, b.name); });
    // Runs after the sort by name, because files with equal places keep the order they arrive in.
    orderByTrack(files);
    std::vector<CliAudioFile> found;
    found.reserve(files.size());
    for (const auto& file : files) found.push_back(audioFile(file.canonical));
    emit(std::move(found));
    for (const auto& below : folders) {
      struct stat belowStatus {};
      if (full() || ::stat(below.canonical.c_str(), &belowStatus) != 0) continue;
      folder(below.canonical, belowStatus, depth + 1);
    }
  }

  // The folder's audio files and folders, hidden ones and links out of the scope left out.
  void read(const std::string& path, std::vector<FolderEntry>& files,
            std::vector<FolderEntry>& folders) {
    std::error_code failed;
    // With an error code, a folder that cannot be opened yields no entries instead of throwing; a
    // failure midway keeps what was read so far.
    std::filesystem::directory_iterator entries(path, failed);
    std::size_t looked = 0;
    for (; !failed && entries != std::filesystem::directory_iterator(); entries.increment(failed)) {
      // Hidden and unsuitable names count too, as the limit bounds the reading and not the result.
      if (++looked > kFolderEntryLimit) {
        tally_.capped = true;
        break;
      }
      const auto& entry = *entries;
      std::string name = entry.path().filename().native();
      if (name.starts_with('.')) continue;
      std::error_code unknown;
      const auto type = entry.symlink_status(unknown).type();
      if (unknown) continue;
      const bool link = type == std::filesystem::file_type::symlink;
      if (!link && type != std::filesystem::file_type::directory &&
          type != std::filesystem::file_type::regular) {
        continue;
      }
      // Only audio files and folders are looked at further; a playlist beside the music lists
      // it again.
      if (!link && type == std::filesystem::file_type::regular && !hasAudioExtension(name)) {
        continue;
      }
      // `path` is canonical already, so a plain entry's path is as well, and only a link needs
      // realpath().
      const auto canonical = link ? canonicalOf(entry.path().native())
                                  : std::optional<std::string>(entry.path().native());
      if (!canonical) continue;
      if (!inScope(*canonical)) {
        ++tally_.skipped;
        continue;
      }
      // For a link this is the first look at what it leads to, so kind and extension are judged on
      // the target.
      struct stat status {};
      if (::stat(canonical->c_str(), &status) != 0) continue;
      if (S_ISDIR(status.st_mode)) {
        folders.push_back({std::move(name), *canonical, true});
      } else if (S_ISREG(status.st_mode) && hasAudioExtension(nameOf(*canonical))) {
        files.push_back({std::move(name), *canonical, false});
      }
    }
  }

  // An album's files go by their places on it when every one of them has one; otherwise their
  // names' order stands.
  void orderByTrack(std::vector<FolderEntry>& files) const {
    if (!hooks_.trackPlaces || files.size() < 2 || files.size() > kTaggedFolderLimit) return;
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& file : files) paths.push_back(file.canonical);
    const auto places = hooks_.trackPlaces(paths);
    // One file without a place is enough to keep the order of names, since a mixed order would put
    // it somewhere arbitrary.
    if (places.size() != files.size() ||
        !std::all_of(places.begin(), places.end(), [](const auto& place) { return place; })) {
      return;
    }
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted, not the entries, so that `places` stays in step with `files`. Places
    // (1,2), (1,1), (0,3) give the order 2, 1, 0: a file naming no disc comes before disc 1.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return std::pair(places[a]->disc, places[a]->track) <
             std::pair(places[b]->disc, places[b]->track);
    });
    std::vector<FolderEntry> ordered;
    ordered.reserve(files.size());
    for (const auto i : order) ordered.push_back(std::move(files[i]));
    files = std::move(ordered);
  }

  // The full stop is added here, so `reason` comes without one: "mix.m3u: it cannot be read."
  void problem(const std::string& path, const std::string& reason) {
    tally_.problems.push_back(toValidUtf8(nameOf(path)) + ": " + reason + ".");
  }

  // `path` must be canonical and carry a playlist's extension, which both callers check, as the
  // format is dereferenced below without a test. `depth` is 0 for a playlist named by the request
  // and 1 for one inside it.
  void playlist(const std::string& path, std::size_t depth) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return;
    auto bytes = readDataFile(path, kPlaylistByteLimit);
    if (!bytes.ok() || !bytes.value()) {
      // The size from stat() only chooses the wording; readDataFile decides whether the file is
      // refused.
      return problem(path, static_cast<std::size_t>(status.st_size) > kPlaylistByteLimit
                               ? "it is larger than " +
                                     std::to_string(kPlaylistByteLimit / (1024 * 1024)) + " MB"
                               : std::string("it cannot be read"));
    }
    auto entries = parsePlaylist(*playlistFormatOf(nameOf(path)), *bytes.value());
    if (!entries.ok()) return problem(path, entries.error().message);
    const std::string folder(folderOf(path));
    std::vector<CliAudioFile> found;
    for (const auto& entry : entries.value()) {
      if (full()) break;
      const auto located = playlistEntryPath(entry, folder);
      const auto canonical = located ? canonicalOf(*located) : std::nullopt;
      struct stat entryStatus {};
      if (!canonical || ::stat(canonical->c_str(), &entryStatus) != 0 ||
          !S_ISREG(entryStatus.st_mode) || !inScope(*canonical)) {
        ++tally_.skipped;
        continue;
      }
      const auto name = nameOf(*canonical);
      if (hasAudioExtension(name)) {
        found.push_back(audioFile(*canonical));
      } else if (playlistFormatOf(name) && depth == 0) {
        // In its place: what came before goes first.
        emit(std::exchange(found, {}));
        playlist(*canonical, depth + 1);
      } else {
        // Playlists at depth 1 do not open others, so one that names itself is read twice at most
        // and the recursion ends.
        ++tally_.skipped;
      }
    }
    emit(std::move(found));
  }

  bool picked_;
  const ListingHooks& hooks_;
  std::size_t maxFiles_;
  std::size_t count_ = 0;
  std::vector<CliAudioFile> named_;
  // Files that must wait for the next part; it keeps growing across folders and playlists.
  std::size_t namedPart_ = 1;
  // Canonical folders, kept for the rest of the request, so a folder chosen early also admits what
  // later inputs lead to.
  std::vector<std::string> chosen_;
  std::set<std::pair<dev_t, ino_t>> visited_;
  ListingTally tally_;
};

}  // namespace

ListingTally listAudioFiles(const std::vector<std::string>& inputs, std::string_view cwd,
                            bool picked, const ListingHooks& hooks, std::size_t maxFiles) {
  Listing listing(picked, hooks, maxFiles);
  for (const auto& input : inputs) {
    // Empty, it would name the working folder itself and add all that lies below it.
    if (input.empty()) continue;
    std::string candidate;
    // With an empty `cwd` a relative input stays relative, and realpath() reads it against the
    // process's working folder.
    if (!input.starts_with('/') && !cwd.empty()) {
      candidate.append(cwd);
      if (!cwd.ends_with('/')) candidate.push_back('/');
    }
    candidate.append(input);
    listing.input(candidate);
  }
  return listing.take();
}

}  // namespace quorl
