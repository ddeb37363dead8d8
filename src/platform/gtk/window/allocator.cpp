#include "platform/gtk/window/allocator.h"

#include <malloc.h>

#include <cstdlib>
#include <string_view>

namespace quorl::gtk {

void keepFreedPicturesForReuse() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables && std::string_view(tunables).find("malloc.") != std::string_view::npos) return;
  // Blocks up to 8 MiB (the window's picture at its first size is 3.4 MB) come from the heap, and
  // the heap keeps up to 32 MiB free at its top before it gives any back.
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace quorl::gtk
