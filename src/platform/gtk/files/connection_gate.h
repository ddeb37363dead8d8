#pragma once

#include <libsoup/soup.h>

#include <cstddef>
#include <string>

#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

// Accepts the server's connections itself, because libsoup's own listener stops accepting for
// good after the first failure (the process out of descriptors, say). Caps how many are open,
// refusing the newest beyond the cap so the open ones, the page's among them, carry on; and
// closes a connection whose request head has not arrived in time. Lives on the server's thread.
class ConnectionGate {
 public:
  ConnectionGate(SoupServer* server, GSocket* listening, GMainContext* context,
                 std::string pageOrigin);
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;
  ~ConnectionGate();

 private:
  void watch();
  void unwatch();

  gboolean acceptPending();

  void hand(GSocket* socket);

  // A request starts before its head is read. libsoup knows no socket for a connection handed to
  // it, and closes it after one answer, so the one being handed is the one.
  static void onRequestStarted(SoupServer*, SoupServerMessage* message, gpointer self);

  SoupServer* server_;
  GObjectPtr<GSocket> listening_;
  GMainContext* context_;
  std::string pageOrigin_;
  std::size_t cap_;
  std::size_t open_ = 0;
  GSourcePtr watch_;
  GSourcePtr pause_;
  GSocket* handing_ = nullptr;
};

// The socket of the connection `message` came on, when the gate handed it over; for the body, to
// give up on a reader that stops taking it.
GSocket* connectionSocket(SoupServerMessage* message);

}  // namespace quorl::gtk
