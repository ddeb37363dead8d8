/*
 * Has GIO guess a content type from bytes and name, then converts it to a MIME type.
 */
#include "platform/gtk/glib/media_type.h"

#include <gio/gio.h>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

std::optional<std::string> sniffMediaType(std::span<const std::uint8_t> leadingBytes,
                                          const char* fileName) {
  // Filled in but not consulted: a guess GIO is unsure of is still returned.
  gboolean uncertain = FALSE;
  GCharPtr type(
      g_content_type_guess(fileName, leadingBytes.data(), leadingBytes.size(), &uncertain));
  if (!type || g_content_type_is_unknown(type.get())) return std::nullopt;
  GCharPtr mime(g_content_type_get_mime_type(type.get()));
  if (!mime) return std::nullopt;
  return std::string(mime.get());
}

}  // namespace quorl::gtk
