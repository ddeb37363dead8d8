#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/app_config.h"
#include "lib/bridge_events.h"
#include "lib/desktop_playback.h"
#include "lib/json.h"
#include "lib/result.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

// The player as the desktop's media controls see it: an MPRIS 2 media player on the session bus.
// It decides nothing about playback: what is heard (status, position, length, seeks) it learns
// from the engine, what is current (titles, whether there is a track to control) and the volume
// from the page, each by that road alone; what it is asked goes to the page as a control
// ({type, …}) to carry out.
//
// Files to open are handed over together, once the main loop is idle ({type: "open", paths}), so
// a client calling OpenUri in a loop costs the page one open, not one per call; and only so many
// may wait, beyond which a call is refused.
class MediaControls {
 public:
  struct Actions {
    // Carried to the page, which has the engine carry it out.
    std::function<void(event::MediaControl control)> control;
    std::function<void()> raise;
    std::function<void()> quit;
  };

  // Registers the objects and asks for the name at once; main thread only.
  MediaControls(GDBusConnection* bus, const AppConfig& config, Actions actions);
  MediaControls(const MediaControls&) = delete;
  MediaControls& operator=(const MediaControls&) = delete;
  ~MediaControls();

  // Each takes its owner's new word and tells the desktop what changed.
  void showEngine(const EngineState& engine);
  void showPage(NowPlaying page);

 private:
  template <class Change>
  void announce(Change change);
  GVariant* rootProperty(std::string_view name) const;
  GVariant* playerProperty(std::string_view name) const;
  void call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void emit(const char* interface, const char* signal, GVariant* parameters);
  void open(std::string path, GDBusMethodInvocation* invocation);
  static gboolean onOpenIdle(gpointer self);

  static void onMethodCall(GDBusConnection*, const char*, const char*, const char* interface,
                           const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char* interface,
                                 const char* property, GError** error, gpointer self);
  static gboolean onSetProperty(GDBusConnection*, const char*, const char*, const char* interface,
                                const char* property, GVariant* value, GError** error,
                                gpointer self);

  GObjectPtr<GDBusConnection> bus_;
  Owned<GDBusNodeInfo, g_dbus_node_info_unref> node_;
  std::string identity_;
  std::string desktopEntry_;
  Actions actions_;
  NowPlaying page_;
  EngineState engine_;
  gint64 engineToldAt_ = 0;  // monotonic microseconds
  guint rootRegistration_ = 0;
  guint playerRegistration_ = 0;
  guint nameOwner_ = 0;
  // Files asked to open since the page was last handed some, in the order asked.
  std::vector<std::string> opening_;
  guint openIdle_ = 0;
};

}  // namespace quorl::gtk
