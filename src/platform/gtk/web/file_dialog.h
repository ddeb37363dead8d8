#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lib/bridge_commands.h"
#include "platform/gtk/web/pending_reply.h"

namespace quorl::gtk {

// The native open dialog. Answers null when cancelled, else the chosen paths; each chosen file is
// passed to `picked` before the answer.
void openFileDialog(GtkWindow* parent, const command::OpenFiles& options,
                    std::function<void(const std::filesystem::path&)> picked, Answer answer);

// The native dialog for folders, several at once. Answers null when cancelled, else the chosen
// folders' paths.
void openFolderDialog(GtkWindow* parent, Answer answer);

struct SaveDialogOptions {
  std::string suggestedName;
  std::string filterName;
  std::string suffix;  // without its dot
};

// The native save dialog, which asks before an existing file is chosen. `chosen` gets the path
// the user chose, or nothing when they cancelled (or chose no local file); once.
void saveFileDialog(GtkWindow* parent, const SaveDialogOptions& options,
                    std::function<void(std::optional<std::filesystem::path>)> chosen);

}  // namespace quorl::gtk
