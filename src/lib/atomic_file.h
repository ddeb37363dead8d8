#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace quorl {

// Replaces the contents of `file` with `text` so that the file holds either the old or the new
// text whatever happens (a crash, a full disk): the text goes to a temporary file beside it, is
// flushed to disk, and is renamed over the old file; then the directory is flushed so that the
// rename itself survives a power cut. The file is readable by its owner alone, and so is each
// missing directory, which is created. Answers true.
Result<bool> replaceFileContents(const std::filesystem::path& file, std::string_view text);

// Creates the missing folders of `directory`, outermost first, each readable by its owner alone;
// folders already there are left as they are. Answers 0 or the errno of the failure.
int createPrivateDirectories(const std::filesystem::path& directory);

// The whole contents of the data file `file`, or nothing when there is none. A file that is there
// but is not a regular file of at most `maxBytes` bytes that can be read answers an error: a
// link (never followed, so a link to /dev/zero or to another's file reads nothing), a named
// pipe, a device, a folder, one larger than the cap. Never reads more than `maxBytes` + 1 bytes.
Result<std::optional<std::string>> readDataFile(const std::filesystem::path& file,
                                                std::size_t maxBytes);

}  // namespace quorl
