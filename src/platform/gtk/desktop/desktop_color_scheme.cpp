/*
 * Copies the desktop's light or dark choice into GTK's dark-theme setting. The constructor
 * subscribes to changes and asks for the current value; both paths meet in apply, which works out
 * the wanted setting and leaves the writing to a single idle callback. The callbacks carry a bare
 * pointer to the object, so its destructor has to stop each of them.
 */
#include "platform/gtk/desktop/desktop_color_scheme.h"

#include <gtk/gtk.h>

#include <string_view>

namespace quorl::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// The portal's values: 0 no preference, 1 prefers dark, 2 prefers light.
enum class ColorScheme : guint32 { NoPreference = 0, PrefersDark = 1, PrefersLight = 2 };

// Read answers the value wrapped in a second variant; unwrap any depth.
GVariantPtr unwrap(GVariant* value) {
  // Takes a reference of its own, so the caller's value is untouched. Each turn fetches the inner
  // value before the outer one is released; a uint32 wrapped twice comes out after two turns.
  GVariantPtr current(g_variant_ref(value));
  while (current && g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) {
    current.reset(g_variant_get_variant(current.get()));
  }
  return current;
}

}  // namespace

DesktopColorScheme::DesktopColorScheme(GDBusConnection* bus)
    : bus_(retain(bus)), cancellable_(adopt(g_cancellable_new())) {
  // Taken before any callback can write the setting; later it would read back the desktop's choice
  // instead of GTK's own.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &ownPreference_,
               nullptr);
  // Subscribed before the read is sent, so a change between the two is not missed. The namespace
  // filters on the signal's first argument only; onChanged still has to check the key.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE, &DesktopColorScheme::onChanged, this, nullptr);
  // Read rather than ReadOne: every portal version has it.
  g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
                         &DesktopColorScheme::onRead, this);
}

DesktopColorScheme::~DesktopColorScheme() {
  if (idle_) g_source_remove(idle_);
  // The pending read still calls onRead afterwards, with an error, and onRead then returns before
  // touching the destroyed object.
  g_cancellable_cancel(cancellable_.get());
  if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void DesktopColorScheme::onRead(GObject* bus, GAsyncResult* result, gpointer data) {
  GErrorPtr error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, out(error)));
  // Cancelled means the owner is gone; any other failure means no portal or no such setting.
  if (!reply) return;
  GVariant* value = nullptr;
  // The call asked for a "(v)" reply, and GDBus turns another type into an error, so unpacking
  // needs no check. The value comes out as a new reference, which owned releases.
  g_variant_get(reply.get(), "(v)", &value);
  GVariantPtr owned(value);
  static_cast<DesktopColorScheme*>(data)->apply(owned.get());
}

void DesktopColorScheme::onChanged(GDBusConnection*, const char*, const char*, const char*,
                                   const char*, GVariant* parameters, gpointer data) {
  // Unpacking with a format that does not fit the value is a programming error in GLib, so the
  // type is checked first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  GVariantPtr owned(value);
  if (std::string_view(space) == kNamespace && std::string_view(key) == kKey) {
    static_cast<DesktopColorScheme*>(data)->apply(owned.get());
  }
}

// Starts from GTK's own preference, so 0 and unknown numbers fall back to it: with an own
// preference of FALSE, a 1 gives TRUE and a following 0 gives FALSE again. A value that is no
// uint32 changes nothing.
void DesktopColorScheme::apply(GVariant* value) {
  const auto scheme = unwrap(value);
  if (!scheme || !g_variant_is_of_type(scheme.get(), G_VARIANT_TYPE_UINT32)) return;
  gboolean dark = ownPreference_;
  switch (static_cast<ColorScheme>(g_variant_get_uint32(scheme.get()))) {
    case ColorScheme::PrefersDark:
      dark = TRUE;
      break;
    case ColorScheme::PrefersLight:
      dark = FALSE;
      break;
    case ColorScheme::NoPreference:
      break;
  }
  // Overwritten even while an idle callback is waiting, so the last value wins: 1, 2, 1 in a row
  // lead to one callback that wants dark.
  wanted_ = dark;
  // Below the priority of the bus's own dispatch, so every change already queued comes first.
  if (!idle_)
    idle_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &DesktopColorScheme::onIdle, this, nullptr);
}

gboolean DesktopColorScheme::onIdle(gpointer data) {
  auto& self = *static_cast<DesktopColorScheme*>(data);
  // This source ends with the return below. Clearing its id first lets apply schedule another and
  // keeps the destructor from removing a dead one.
  self.idle_ = 0;
  auto* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  // Compared with the live setting rather than a remembered one, since other code in the process
  // can set it too.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  if (dark != self.wanted_) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", self.wanted_, nullptr);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace quorl::gtk
