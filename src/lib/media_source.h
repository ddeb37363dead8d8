#pragma once

#include <functional>
#include <string_view>

#include "lib/bridge_commands.h"
#include "lib/file_descriptor.h"
#include "lib/local_files.h"
#include "lib/result.h"
#include "lib/uploads.h"

namespace quorl {

// Judges a path the page named by the local-file scope as it stands at this moment.
using JudgeLocalFile = std::function<LocalFileCheck(std::string_view path)>;

// The file the page named, open for reading: a local file only when the scope allows it, opened
// exactly as judged (a link swapped in since cannot redirect it) and only when it is a regular
// file, as a named pipe would hold its reader for ever; or an upload by its id.
Result<FileDescriptor> openMediaSource(const command::MediaSource& source,
                                       const JudgeLocalFile& judge, const Uploads& uploads);

}  // namespace quorl
