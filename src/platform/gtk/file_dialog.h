#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>

#include "platform/gtk/pending_reply.h"

namespace quorl::gtk {

// "dialog|open" {filters: [{name, extensions}], multiple}: the native open dialog. Answers null
// when cancelled, else the chosen paths; each chosen file is passed to `picked` before the answer.
void openFileDialog(GtkWindow* parent, const platform::Json& args,
                    std::function<void(const std::filesystem::path&)> picked, Answer answer);

}  // namespace quorl::gtk
