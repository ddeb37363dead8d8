/*
 * Opens what a media source names, an upload if it has an id, else a path that is judged first,
 * and turns each failure into an error text.
 */
#include "lib/media_source.h"

#include <sys/stat.h>

#include <string>

namespace quorl {

Result<FileDescriptor> openMediaSource(const command::MediaSource& source,
                                       const JudgeLocalFile& judge, const Uploads& uploads) {
  if (source.upload) {
    auto file = uploads.open(*source.upload);
    if (!file.valid()) return Error{"no upload " + std::to_string(*source.upload)};
    return file;
  }
  const auto& path = source.path;
  const auto check = judge(path);
  if (check.decision == LocalFileDecision::Forbidden) {
    return Error{"refused: " + path + " is outside the local-file scope"};
  }
  if (check.decision == LocalFileDecision::NotFound) return Error{"not found: " + path};
  auto file = openJudgedPath(check.canonicalPath);
  if (!file.valid()) return Error{"cannot open " + path};
  // Asked of the descriptor, not the path, so the answer holds for the very file handed back,
  // whatever the name leads to by now.
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return Error{"not a regular file: " + path};
  }
  return file;
}

}  // namespace quorl
