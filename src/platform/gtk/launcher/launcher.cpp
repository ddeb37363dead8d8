// What every launch runs first, with GIO alone: a later launch hands its command line to the
// running player and ends. Only a launch that becomes the player loads the window side (GTK and
// WebKit, in libquorl_gtk.so), whose loading alone costs several times the hand-over itself.
#include <dlfcn.h>
#include <gio/gio.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/platform.h"

namespace quorl::platform {
namespace {

using RunWindowSide = int (*)(const AppContext*, const Services*);
constexpr const char* kWindowSideEntry = "quorl_gtk_run_application";

bool nameHasOwner(GDBusConnection* bus, const std::string& name) {
  const gtk::GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

// The exit status of a launch handed over to the running player; nothing when there is none to
// hand over to, and this launch becomes the player.
std::optional<int> handOver(const std::string& identifier, std::vector<std::string> args) {
  gtk::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus || !nameHasOwner(bus.get(), identifier)) return std::nullopt;
  gtk::GObjectPtr<GApplication> app(
      g_application_new(identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  // The player may have ended since the look-up: then this launch takes its place.
  if (!g_application_register(app.get(), nullptr, nullptr) ||
      !g_application_get_is_remote(app.get())) {
    return std::nullopt;
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return g_application_run(app.get(), static_cast<int>(args.size()), argv.data());
}

// The folder of the running executable, with its trailing slash; empty when it cannot be told.
std::string executableFolder() {
  char path[PATH_MAX];
  const auto length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string self(path, static_cast<std::size_t>(length));
  return self.substr(0, self.rfind('/') + 1);
}

RunWindowSide loadWindowSide(std::string& failure) {
  // A program that links the window side already (the end-to-end harness) uses it as it is.
  if (auto* linked = dlsym(RTLD_DEFAULT, kWindowSideEntry)) {
    return reinterpret_cast<RunWindowSide>(linked);
  }
  constexpr const char* kLibrary = "libquorl_gtk.so";
  const auto folder = executableFolder();
  // Beside the executable in the build folder; in its private library folder once installed.
  // Either is found from the executable's own place, so neither depends on the working folder.
  const std::string candidates[] = {
      folder + kLibrary,
      folder + QUORL_WINDOW_SIDE_FROM_BINDIR + "/" + kLibrary,
  };
  for (const auto& candidate : candidates) {
    if (::access(candidate.c_str(), F_OK) != 0) continue;
    // Kept loaded for the rest of the process.
    void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = library ? dlsym(library, kWindowSideEntry) : nullptr;
    if (!entry) failure = dlerror();
    return reinterpret_cast<RunWindowSide>(entry);
  }
  failure = std::string(kLibrary) + " is neither at " + candidates[0] + " nor at " + candidates[1];
  return nullptr;
}

}  // namespace

int runApplication(const AppContext& context, const Services& services) {
  if (const auto status = handOver(std::string(context.config.identifier), context.arguments)) {
    return *status;
  }
  std::string failure;
  const auto runWindowSide = loadWindowSide(failure);
  if (!runWindowSide) {
    std::fprintf(stderr, "error while running Quorl Player: %s\n", failure.c_str());
    return 101;
  }
  return runWindowSide(&context, &services);
}

}  // namespace quorl::platform
