#include "platform/gtk/files/connection_gate.h"

#include <sys/resource.h>

#include "lib/descriptor_budget.h"

namespace quorl::gtk {
namespace {

constexpr const char* kSocketKey = "quorl-socket";
// The page sends a request's head at once; a connection still short of it after this long is
// holding a descriptor for nothing.
constexpr guint kHeadDeadlineSeconds = 5;
// Accepting stops this long when the process is out of descriptors, then resumes.
constexpr guint kAcceptPauseMs = 100;

// Anyone on the machine can connect to loopback, so open connections are capped below what the
// descriptor limit allows, leaving room for the uploads and the rest of the player.
std::size_t connectionCap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  return descriptorBudget(limit.rlim_cur == RLIM_INFINITY ? 1 << 16 : limit.rlim_cur).connections;
}

// Headers of every answer, set before the request is read, so that the answers libsoup gives
// itself (400 for a malformed request line, say) carry them too.
void setAnswerHeaders(SoupServerMessage* message, const std::string& pageOrigin) {
  auto* headers = soup_server_message_get_response_headers(message);
  // On refusals too, so the page sees their status rather than a failed load. The answer to a
  // wrong secret holds nothing, so admitting the page to it tells nothing.
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", pageOrigin.c_str());
  // Connections are handed to libsoup one by one rather than through a listener of its own,
  // and then it closes each after its answer: the client is told so.
  soup_message_headers_replace(headers, "Connection", "close");
  // Files are served with their own types, and a user's folder may hold pages and pictures that
  // run script: none is sniffed into something else, and none runs with an origin of its own
  // if opened as a document.
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_replace(headers, "Content-Security-Policy", "sandbox");
}

}  // namespace

ConnectionGate::ConnectionGate(SoupServer* server, GSocket* listening, GMainContext* context,
                               std::string pageOrigin)
    : server_(server),
      listening_(retain(listening)),
      context_(context),
      pageOrigin_(std::move(pageOrigin)),
      cap_(connectionCap()) {
  g_signal_connect(server, "request-started", G_CALLBACK(onRequestStarted), this);
  watch();
}

ConnectionGate::~ConnectionGate() {
  unwatch();
  // Source ids are numbered per context, and this one lives on the server's: destroy the
  // source itself rather than whatever the default context numbers the same.
  if (pause_) g_source_destroy(pause_.get());
  g_socket_close(listening_.get(), nullptr);
  // The server, and with it every connection, goes first: see Running.
}

void ConnectionGate::watch() {
  watch_.reset(g_socket_create_source(listening_.get(), G_IO_IN, nullptr));
  g_source_set_callback(watch_.get(), G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer self) {
                          return static_cast<ConnectionGate*>(self)->acceptPending();
                        }),
                        this, nullptr);
  g_source_attach(watch_.get(), context_);
}

void ConnectionGate::unwatch() {
  if (!watch_) return;
  g_source_destroy(watch_.get());
  watch_.reset();
}

gboolean ConnectionGate::acceptPending() {
  for (int i = 0; i < 64; ++i) {
    GErrorPtr error;
    GObjectPtr<GSocket> socket(g_socket_accept(listening_.get(), nullptr, out(error)));
    if (!socket) {
      if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK))
        return G_SOURCE_CONTINUE;
      // Out of descriptors, most likely: the waiting connection stays queued, and watching
      // again at once would spin. Wait for some to close.
      unwatch();
      pause_.reset(g_timeout_source_new(kAcceptPauseMs));
      g_source_set_callback(
          pause_.get(),
          +[](gpointer self) {
            auto& gate = *static_cast<ConnectionGate*>(self);
            gate.pause_.reset();
            gate.watch();
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
      g_source_attach(pause_.get(), context_);
      return G_SOURCE_REMOVE;
    }
    if (open_ >= cap_) {
      g_socket_close(socket.get(), nullptr);
      continue;
    }
    hand(socket.get());
  }
  return G_SOURCE_CONTINUE;
}

void ConnectionGate::hand(GSocket* socket) {
  GObjectPtr<GSocketConnection> connection(g_socket_connection_factory_create_connection(socket));
  ++open_;
  g_object_weak_ref(
      G_OBJECT(connection.get()),
      [](gpointer self, GObject*) { --static_cast<ConnectionGate*>(self)->open_; }, this);
  GObjectPtr<GSocketAddress> local(g_socket_get_local_address(socket, nullptr));
  GObjectPtr<GSocketAddress> remote(g_socket_get_remote_address(socket, nullptr));
  // libsoup starts the connection's request at once, within this call; see onRequestStarted.
  handing_ = socket;
  soup_server_accept_iostream(server_, G_IO_STREAM(connection.get()), local.get(), remote.get(),
                              nullptr);
  handing_ = nullptr;
}

void ConnectionGate::onRequestStarted(SoupServer*, SoupServerMessage* message, gpointer self) {
  auto& gate = *static_cast<ConnectionGate*>(self);
  setAnswerHeaders(message, gate.pageOrigin_);
  // No request body is ever held whole: an upload takes its body a chunk at a time, and any
  // other body is dropped as it comes.
  soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
  GSocket* socket = gate.handing_;
  if (!socket) return;
  // For the body, to give up on a reader that stops taking it.
  g_object_set_data_full(G_OBJECT(message), kSocketKey, g_object_ref(socket), g_object_unref);
  auto* deadline = g_timeout_source_new_seconds(kHeadDeadlineSeconds);
  g_source_set_callback(
      deadline,
      +[](gpointer socket) {
        // libsoup reads the end of the stream and closes the connection itself.
        g_socket_shutdown(static_cast<GSocket*>(socket), TRUE, TRUE, nullptr);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(socket), g_object_unref);
  g_source_attach(deadline, g_main_context_get_thread_default());
  // Dropped, and so cancelled, when the head has come or the message is gone.
  g_object_set_data_full(G_OBJECT(message), "quorl-head-deadline", deadline, [](gpointer source) {
    g_source_destroy(static_cast<GSource*>(source));
    g_source_unref(static_cast<GSource*>(source));
  });
  g_signal_connect(message, "got-headers", G_CALLBACK(+[](SoupServerMessage* message, gpointer) {
                     g_object_set_data(G_OBJECT(message), "quorl-head-deadline", nullptr);
                   }),
                   nullptr);
}

GSocket* connectionSocket(SoupServerMessage* message) {
  return static_cast<GSocket*>(g_object_get_data(G_OBJECT(message), kSocketKey));
}

}  // namespace quorl::gtk
