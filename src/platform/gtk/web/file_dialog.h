#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>

#include "lib/bridge_commands.h"
#include "platform/gtk/web/pending_reply.h"

namespace quorl::gtk {

// The native open dialog. Answers null when cancelled, else the chosen paths; each chosen file is
// passed to `picked` before the answer.
void openFileDialog(GtkWindow* parent, const command::OpenFiles& options,
                    std::function<void(const std::filesystem::path&)> picked, Answer answer);

}  // namespace quorl::gtk
