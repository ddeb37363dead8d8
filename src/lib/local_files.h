#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/file_descriptor.h"

namespace quorl {

// Which files on disk the page may play through the local-file server: everything below the
// roots (music, documents, downloads, home) that is not hidden, plus the files the user picked in
// the open dialog. Plain data; the adapter guards it when files are picked at run time.
struct LocalFileScope {
  std::vector<std::filesystem::path> roots;
  std::set<std::filesystem::path> pickedFiles;  // canonical paths
};

// A scope over `roots`, each kept as given and, when different, also in its canonical form, so
// that both a path spelled through a symbolic link (say /home -> /var/home) and its resolved
// form match. Empty and relative roots are dropped.
LocalFileScope makeLocalFileScope(const std::vector<std::filesystem::path>& roots);

// Adds a file chosen in the open dialog by its canonical path; false when it cannot be resolved.
bool addPickedFile(LocalFileScope& scope, const std::filesystem::path& file);

// Whether a canonical path (a file or a folder) lies in the scope by its name alone: below a
// root with no hidden name on the way, or a picked file. Touches no file.
bool inLocalFileScope(const LocalFileScope& scope, std::string_view canonicalPath);

enum class LocalFileDecision { Allowed, Forbidden, NotFound };

struct LocalFileCheck {
  LocalFileDecision decision;
  // When allowed: the canonical path that was judged. The server opens this one rather than the
  // requested path, so a link swapped after the check cannot redirect it.
  std::string canonicalPath;
};

// Judges an already percent-decoded absolute path. Refused: a relative path, a ".." component, a
// NUL byte; a path outside every root or with a name below the root that starts with '.', unless
// it resolves to a picked file; a path whose canonical form (links resolved) leaves the roots or
// enters a hidden name, unless that is a picked file; anything that is not a regular file (a
// named pipe would block the server). Missing files give NotFound only when the requested path
// lies in the scope, so nothing is told about paths outside it.
LocalFileCheck checkLocalFile(const LocalFileScope& scope, std::string_view requestedPath);

// Opens a canonical path that was judged a moment ago for reading, following no link anywhere
// along it: a canonical path holds none, so a link met now was swapped in since the judgement and
// could lead anywhere. Non-blocking, so a named pipe swapped in cannot hold the reader. Invalid,
// with errno set, on failure (ELOOP for a link).
FileDescriptor openJudgedPath(const std::string& canonicalPath);

// The URL path of a local-file URL ("/" then the whole file path percent-encoded) back to the
// file path; nothing when it does not start with "/" or holds a malformed escape.
std::optional<std::string> localFilePathFromUrlPath(std::string_view urlPath);

// A byte range with an inclusive end, in the HTTP parser's terms: a suffix range longer than the
// file can start below 0, and an end can lie past the file's end.
struct ByteRange {
  std::int64_t start;
  std::int64_t end;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// What to answer: 200 with the whole file (no ranges), 206 with one range (Content-Range) or
// several (multipart/byteranges), or 416 (Content-Range from unsatisfiedContentRange).
struct RangePlan {
  int status;
  std::vector<ByteRange> ranges;

  friend bool operator==(const RangePlan&, const RangePlan&) = default;
};

// Plans the answer to a request for `requested` ranges (nothing: no Range header, or one the
// parser ignored) of a file of `size` bytes. Ranges starting at or past the end are dropped, ends
// are clamped to the last byte, and the rest are sorted and coalesced where they overlap or
// touch: no byte is sent twice, so a request repeating "0-" cannot multiply the response.
RangePlan planByteRanges(std::optional<std::vector<ByteRange>> requested, std::uint64_t size);

// The ranges of a Range header for a file of `size` bytes, in the terms above; nothing when the
// header is not a well-formed "bytes=" list, in which case it is ignored. Numbers too large for a
// file offset are kept as the largest one, so a start no file reaches stays unsatisfiable.
std::optional<std::vector<ByteRange>> parseRangeHeader(std::string_view header, std::uint64_t size);

// "bytes a-b/size"
std::string contentRange(ByteRange range, std::uint64_t size);

// "bytes */size"
std::string unsatisfiedContentRange(std::uint64_t size);

}  // namespace quorl
