// The desktop's session manager as GTK's application inhibit reaches it, played by the test:
// org.gnome.SessionManager with Inhibit and Uninhibit, keeping what is held.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::e2e {

class FakeSessionManager {
 public:
  struct Inhibitor {
    std::string app;
    std::string reason;
    std::uint32_t flags = 0;
  };

  // Owns the name by the time it returns: GTK looks for a session manager once, as the player
  // starts. It answers on a thread and a bus connection of its own, since GTK asks it and waits
  // for the answer on the main thread, which the test's waits spin.
  FakeSessionManager() {
    std::promise<void> ready;
    auto owned = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    owned.get();
  }
  FakeSessionManager(const FakeSessionManager&) = delete;
  FakeSessionManager& operator=(const FakeSessionManager&) = delete;
  ~FakeSessionManager() {
    // From within its loop, so that a loop not yet running is not told too early.
    const gtk::GSourcePtr stop(g_idle_source_new());
    g_source_set_callback(
        stop.get(),
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_.get(), nullptr);
    g_source_attach(stop.get(), context_.get());
    thread_.join();
  }

  // Whether it holds the name, as no other session manager of the test's bus does.
  bool ownsName() const { return ownsName_; }

  // What is held now, by cookie.
  std::map<std::uint32_t, Inhibitor> held() const {
    const std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  void serve(std::promise<void>& ready) {
    g_main_context_push_thread_default(context_.get());
    gtk::GErrorPtr error;
    gtk::GCharPtr address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, gtk::out(error)));
    gtk::GObjectPtr<GDBusConnection> bus(
        address ? g_dbus_connection_new_for_address_sync(
                      address.get(),
                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, gtk::out(error))
                : nullptr);
    const gtk::Owned<GDBusNodeInfo, g_dbus_node_info_unref> info(
        g_dbus_node_info_new_for_xml(R"xml(
      <node><interface name="org.gnome.SessionManager">
        <method name="Inhibit">
          <arg type="s" direction="in"/><arg type="u" direction="in"/>
          <arg type="s" direction="in"/><arg type="u" direction="in"/>
          <arg type="u" direction="out"/></method>
        <method name="Uninhibit"><arg type="u" direction="in"/></method>
      </interface></node>)xml",
                                     nullptr));
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          static_cast<FakeSessionManager*>(data)->answer(method, parameters, invocation);
        },
        nullptr,
        nullptr,
        {}};
    guint registration = 0;
    if (bus) {
      registration =
          g_dbus_connection_register_object(bus.get(), "/org/gnome/SessionManager",
                                            info->interfaces[0], &vtable, this, nullptr, nullptr);
      // Asked and answered before the player starts; a name already owned fails the test.
      gtk::GVariantPtr owned(g_dbus_connection_call_sync(
          bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.gnome.SessionManager", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
      guint32 reply = 0;
      if (owned) g_variant_get(owned.get(), "(u)", &reply);
      ownsName_ = reply == 1;  // the primary owner
    }
    ready.set_value();
    g_main_loop_run(loop_.get());
    if (registration) g_dbus_connection_unregister_object(bus.get(), registration);
    if (bus) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    g_main_context_pop_thread_default(context_.get());
  }

  void answer(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const std::lock_guard lock(mutex_);
    if (std::string_view(method) == "Inhibit") {
      const char* app = nullptr;
      const char* reason = nullptr;
      guint32 window = 0;
      guint32 flags = 0;
      g_variant_get(parameters, "(&su&su)", &app, &window, &reason, &flags);
      const auto cookie = ++lastCookie_;
      held_[cookie] = Inhibitor{app, reason, flags};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
    } else {
      guint32 cookie = 0;
      g_variant_get(parameters, "(u)", &cookie);
      held_.erase(cookie);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  gtk::GMainContextPtr context_{g_main_context_new()};
  gtk::GMainLoopPtr loop_{g_main_loop_new(context_.get(), FALSE)};
  std::thread thread_;
  bool ownsName_ = false;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Inhibitor> held_;
  std::uint32_t lastCookie_ = 0;
};

}  // namespace quorl::e2e
