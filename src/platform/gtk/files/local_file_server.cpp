#include "platform/gtk/files/local_file_server.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <future>
#include <utility>
#include <vector>

#include "lib/descriptor_budget.h"
#include "lib/file_descriptor.h"
#include "lib/secret.h"
#include "platform/gtk/files/upload_route.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/media_type.h"

namespace quorl::gtk {
namespace {

// What one connection holds of its file at a time, while the reader lets it wait.
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kSniffSize = 4096;
// Bodies streamed at once. The page shows one cover at a time and the engine reads files by path,
// so this many are never the page's own: beyond it, a reader is told to come back.
constexpr std::size_t kMostBodies = 32;
// A body none of which the reader took for this long (up to twice as long) is given up, so that
// readers that never read free their place for others.
constexpr guint kStallSeconds = 10;
constexpr const char* kSocketKey = "quorl-socket";
// The page sends a request's head at once; a connection still short of it after this long is
// holding a descriptor for nothing.
constexpr guint kHeadDeadlineSeconds = 5;
// Accepting stops this long when the process is out of descriptors, then resumes.
constexpr guint kAcceptPauseMs = 100;
constexpr int kListenBacklog = 512;

// Anyone on the machine can connect to loopback, so open connections are capped below what the
// descriptor limit allows, leaving room for the uploads and the rest of the player.
std::size_t connectionCap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  return descriptorBudget(limit.rlim_cur == RLIM_INFINITY ? 1 << 16 : limit.rlim_cur).connections;
}

// A response body as a sequence of literal texts (multipart headers) and ranges of the file,
// written one chunk at a time as the connection drains.
struct BodyStream {
  struct Segment {
    std::string text;
    ByteRange range{0, 0};
    bool isFile = false;
  };
  std::shared_ptr<FileDescriptor> file;
  std::vector<Segment> segments;
  std::size_t segment = 0;
  std::uint64_t offset = 0;  // within a file segment
  // Counts this body among those streamed at once while it lives.
  std::size_t* streaming = nullptr;
  GObjectPtr<GSocket> socket;
  GSourcePtr stallCheck;
  bool moved = false;

  BodyStream() = default;
  BodyStream(const BodyStream&) = delete;
  BodyStream& operator=(const BodyStream&) = delete;
  ~BodyStream() {
    if (streaming) --*streaming;
    if (stallCheck) g_source_destroy(stallCheck.get());
  }

  // Counts the body in and gives up on it once its reader stops taking it: libsoup then meets
  // the end of the stream on `socket` and lets the message go.
  void startStreaming(std::size_t& count, GSocket* connection) {
    streaming = &count;
    ++count;
    if (!connection) return;
    socket = retain(connection);
    stallCheck.reset(g_timeout_source_new_seconds(kStallSeconds));
    g_source_set_callback(
        stallCheck.get(),
        +[](gpointer self) -> gboolean {
          auto& stream = *static_cast<BodyStream*>(self);
          if (std::exchange(stream.moved, false)) return G_SOURCE_CONTINUE;
          g_socket_shutdown(stream.socket.get(), TRUE, TRUE, nullptr);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(stallCheck.get(), g_main_context_get_thread_default());
  }

  // False once everything has been handed over.
  bool appendNext(SoupMessageBody* body) {
    while (segment < segments.size()) {
      auto& current = segments[segment];
      if (!current.isFile) {
        soup_message_body_append(body, SOUP_MEMORY_COPY, current.text.data(), current.text.size());
        ++segment;
        return true;
      }
      const auto length = static_cast<std::uint64_t>(current.range.end - current.range.start + 1);
      if (offset >= length) {
        ++segment;
        offset = 0;
        continue;
      }
      const auto want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, length - offset));
      GCharPtr buffer(static_cast<char*>(g_malloc(want)));
      const auto got =
          ::pread(file->get(), buffer.get(), want,
                  static_cast<off_t>(current.range.start + static_cast<std::int64_t>(offset)));
      if (got <= 0) return false;  // the file shrank or failed: the client sees a short body
      offset += static_cast<std::uint64_t>(got);
      soup_message_body_append_take(body, reinterpret_cast<guchar*>(buffer.release()),
                                    static_cast<gsize>(got));
      return true;
    }
    return false;
  }
};

void onWroteChunk(SoupServerMessage* message, gpointer data) {
  auto* stream = static_cast<BodyStream*>(data);
  stream->moved = true;
  auto* body = soup_server_message_get_response_body(message);
  if (!stream->appendNext(body)) soup_message_body_complete(body);
}

void refuse(SoupServerMessage* message, int status) {
  soup_server_message_set_status(message, status, nullptr);
  soup_message_headers_set_content_length(soup_server_message_get_response_headers(message), 0);
}

std::string_view fileNameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::vector<ByteRange>> requestedRanges(SoupServerMessage* message,
                                                      std::uint64_t size) {
  // Read here rather than by libsoup, whose reading lets a start too large for an offset wrap
  // round to the file's first byte.
  const char* header =
      soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range");
  if (!header) return std::nullopt;
  return parseRangeHeader(header, size);
}

// A listening socket on 127.0.0.1 at a free port, and the port.
Result<std::pair<GObjectPtr<GSocket>, int>> listenOnLoopback() {
  GErrorPtr error;
  GObjectPtr<GSocket> socket(
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, out(error)));
  if (!socket) return Error{error ? error->message : "cannot listen on loopback"};
  GObjectPtr<GSocketAddress> address(g_inet_socket_address_new_from_string("127.0.0.1", 0));
  g_socket_set_blocking(socket.get(), FALSE);
  g_socket_set_listen_backlog(socket.get(), kListenBacklog);
  if (!g_socket_bind(socket.get(), address.get(), FALSE, out(error)) ||
      !g_socket_listen(socket.get(), out(error))) {
    return Error{error ? error->message : "cannot listen on loopback"};
  }
  GObjectPtr<GSocketAddress> local(g_socket_get_local_address(socket.get(), out(error)));
  if (!local) return Error{error ? error->message : "cannot listen on loopback"};
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local.get()));
  return std::pair{std::move(socket), port};
}

}  // namespace

// Accepts the server's connections itself, because libsoup's own listener stops accepting for
// good after the first failure (the process out of descriptors, say). Caps how many are open,
// refusing the newest beyond the cap so the open ones, the page's among them, carry on; and
// closes a connection whose request head has not arrived in time. Lives on the server's thread.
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

class ConnectionGate {
 public:
  ConnectionGate(SoupServer* server, GSocket* listening, GMainContext* context,
                 std::string pageOrigin)
      : server_(server),
        listening_(retain(listening)),
        context_(context),
        pageOrigin_(std::move(pageOrigin)),
        cap_(connectionCap()) {
    g_signal_connect(server, "request-started", G_CALLBACK(onRequestStarted), this);
    watch();
  }
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;
  ~ConnectionGate() {
    unwatch();
    // Source ids are numbered per context, and this one lives on the server's: destroy the
    // source itself rather than whatever the default context numbers the same.
    if (pause_) g_source_destroy(pause_.get());
    g_socket_close(listening_.get(), nullptr);
    // The server, and with it every connection, goes first: see Running.
  }

 private:
  void watch() {
    watch_.reset(g_socket_create_source(listening_.get(), G_IO_IN, nullptr));
    g_source_set_callback(watch_.get(), G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer self) {
                            return static_cast<ConnectionGate*>(self)->acceptPending();
                          }),
                          this, nullptr);
    g_source_attach(watch_.get(), context_);
  }
  void unwatch() {
    if (!watch_) return;
    g_source_destroy(watch_.get());
    watch_.reset();
  }

  gboolean acceptPending() {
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

  void hand(GSocket* socket) {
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

  // A request starts before its head is read. libsoup knows no socket for a connection handed to
  // it, and closes it after one answer, so the one being handed is the one.
  static void onRequestStarted(SoupServer*, SoupServerMessage* message, gpointer self) {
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

struct LocalFileServer::Running {
  GMainContextPtr context{g_main_context_new()};
  GMainLoopPtr loop{g_main_loop_new(context.get(), FALSE)};
  std::unique_ptr<ConnectionGate> gate;
  GObjectPtr<SoupServer> server;
  // Bodies being streamed; each counts itself out as it goes, with the server at the latest.
  std::size_t streaming = 0;
  ~Running() {
    // The connections count themselves out of the gate as they go.
    server.reset();
    gate.reset();
  }
};

struct Request {
  LocalFileServer& server;
  SoupServerMessage* message;

  // The path past the secret ("/…") of a request that carries the secret and names the server as
  // the page does; nothing for any other.
  std::optional<std::string_view> admitted(std::string_view path) const {
    // The secret is checked before anything else is looked at.
    if (path.size() < 2 || path.front() != '/') return std::nullopt;
    path.remove_prefix(1);
    const auto slash = path.find('/');
    if (slash == std::string_view::npos || !sameSecret(path.substr(0, slash), server.secret_)) {
      return std::nullopt;
    }
    const char* host =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Host");
    if (!host || "http://" + std::string(host) != server.origin_) return std::nullopt;
    return path.substr(slash);
  }

  // Once the head is read. A POST is an upload, and anything else that posts is refused before
  // its body is read.
  void early(std::string_view path) {
    if (std::string_view(soup_server_message_get_method(message)) != "POST") return;
    const auto route = admitted(path);
    if (!route) return answerAtOnce(message, SOUP_STATUS_FORBIDDEN);
    if (*route != kUploadRoute) return answerAtOnce(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
    receiveUpload(message, server.uploads_, server.pageOrigin_);
  }

  void serve(std::string_view path) {
    const auto route = admitted(path);
    if (!route) return refuse(message, 403);
    const auto method = std::string_view(soup_server_message_get_method(message));
    // Only an upload the early handler took in gets this far with a POST.
    if (method == "POST") return answerUpload(message, server.uploads_);
    if (method != "GET" && method != "HEAD") return refuse(message, 405);

    const auto decoded = localFilePathFromUrlPath(*route);
    if (!decoded) return refuse(message, 403);
    const auto check = server.check(*decoded);
    if (check.decision == LocalFileDecision::Forbidden) return refuse(message, 403);
    if (check.decision == LocalFileDecision::NotFound) return refuse(message, 404);

    // Exactly what was judged: no link swapped in since, in any folder along the path.
    auto file = std::make_shared<FileDescriptor>(openJudgedPath(check.canonicalPath));
    if (!file->valid()) return refuse(message, errno == ENOENT || errno == ENOTDIR ? 404 : 403);
    struct stat status {};
    if (::fstat(file->get(), &status) != 0 || !S_ISREG(status.st_mode)) return refuse(message, 403);
    const auto size = static_cast<std::uint64_t>(status.st_size);

    std::array<std::uint8_t, kSniffSize> leading{};
    const auto got = ::pread(file->get(), leading.data(), leading.size(), 0);
    const std::string name(fileNameOf(check.canonicalPath));
    const auto mediaType =
        sniffMediaType(std::span(leading.data(), got > 0 ? static_cast<std::size_t>(got) : 0),
                       name.c_str())
            .value_or("application/octet-stream");

    respond(std::move(file), size, mediaType, method == "HEAD");
  }

  void respond(std::shared_ptr<FileDescriptor> file, std::uint64_t size,
               const std::string& mediaType, bool headOnly) {
    auto* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
    // Cross-origin readers see only the simple headers; a page reading a range needs to know
    // which part it got and of how much.
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers",
                                 "Accept-Ranges, Content-Range");
    soup_message_headers_replace(headers, "Cache-Control", "no-store");

    const auto plan = planByteRanges(requestedRanges(message, size), size);
    auto& streaming = server.running_->streaming;
    if (!headOnly && plan.status != 416 && size > 0 && streaming >= kMostBodies) {
      soup_message_headers_replace(headers, "Retry-After", "1");
      return refuse(message, SOUP_STATUS_SERVICE_UNAVAILABLE);
    }
    auto stream = std::make_unique<BodyStream>();
    stream->file = std::move(file);
    std::uint64_t length = 0;
    if (plan.status == 416) {
      soup_message_headers_replace(headers, "Content-Range", unsatisfiedContentRange(size).c_str());
    } else if (plan.status == 206 && plan.ranges.size() > 1) {
      // Drawn afresh: the body is readable by whoever asked, so it must tell nothing of the secret.
      const std::string boundary = "quorl-" + randomHex<8>();
      soup_message_headers_replace(headers, "Content-Type",
                                   ("multipart/byteranges; boundary=" + boundary).c_str());
      for (const auto& range : plan.ranges) {
        std::string head = "--" + boundary + "\r\nContent-Type: " + mediaType +
                           "\r\nContent-Range: " + contentRange(range, size) + "\r\n\r\n";
        if (&range != &plan.ranges.front()) head.insert(0, "\r\n");
        length += head.size() + static_cast<std::uint64_t>(range.end - range.start + 1);
        stream->segments.push_back({std::move(head), {}, false});
        stream->segments.push_back({{}, range, true});
      }
      std::string tail = "\r\n--" + boundary + "--\r\n";
      length += tail.size();
      stream->segments.push_back({std::move(tail), {}, false});
    } else {
      soup_message_headers_replace(headers, "Content-Type", mediaType.c_str());
      const ByteRange whole{0, static_cast<std::int64_t>(size) - 1};
      const auto range = plan.status == 206 ? plan.ranges.front() : whole;
      if (plan.status == 206) {
        soup_message_headers_replace(headers, "Content-Range", contentRange(range, size).c_str());
      }
      if (size > 0) {
        length = static_cast<std::uint64_t>(range.end - range.start + 1);
        stream->segments.push_back({{}, range, true});
      }
    }
    soup_server_message_set_status(message, plan.status, nullptr);
    soup_message_headers_set_content_length(headers, static_cast<goffset>(length));

    auto* body = soup_server_message_get_response_body(message);
    soup_message_body_set_accumulate(body, FALSE);
    if (headOnly || !stream->appendNext(body)) {
      soup_message_body_complete(body);
      return;
    }
    stream->startStreaming(streaming,
                           static_cast<GSocket*>(g_object_get_data(G_OBJECT(message), kSocketKey)));
    auto* owned = stream.release();
    g_object_set_data_full(G_OBJECT(message), "quorl-body", owned, [](gpointer data) {
      std::unique_ptr<BodyStream>(static_cast<BodyStream*>(data));
    });
    g_signal_connect(message, "wrote-chunk", G_CALLBACK(onWroteChunk), owned);
  }
};

LocalFileServer::LocalFileServer(LocalFileScope scope, std::string pageOrigin, Uploads& uploads)
    : scope_(std::move(scope)),
      pageOrigin_(std::move(pageOrigin)),
      uploads_(uploads),
      secret_(randomSecret()) {}

LocalFileServer::~LocalFileServer() {
  if (!running_) return;
  g_main_context_invoke(
      running_->context.get(),
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      running_->loop.get());
  if (thread_.joinable()) thread_.join();
}

void LocalFileServer::allowPicked(const std::filesystem::path& file) {
  std::lock_guard lock(scopeMutex_);
  addPickedFile(scope_, file);
}

LocalFileCheck LocalFileServer::check(std::string_view path) {
  std::lock_guard lock(scopeMutex_);
  return checkLocalFile(scope_, path);
}

Result<bool> LocalFileServer::start() {
  running_ = std::make_unique<Running>();
  std::promise<Result<int>> listening;
  auto port = listening.get_future();
  thread_ = std::thread([this, &listening] {
    g_main_context_push_thread_default(running_->context.get());
    // Raw paths: otherwise libsoup unescapes the path before the handler sees it, so a file
    // name holding "%" would be unescaped twice, and an escaped ".." would be answered 400
    // without the page's access-control header instead of 403.
    running_->server =
        adopt(static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, "raw-paths", TRUE, nullptr)));
    soup_server_add_handler(
        running_->server.get(), nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
          Request{*static_cast<LocalFileServer*>(self), message}.serve(path ? path : "");
        },
        this, nullptr);
    soup_server_add_early_handler(
        running_->server.get(), nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
          Request{*static_cast<LocalFileServer*>(self), message}.early(path ? path : "");
        },
        this, nullptr);
    auto bound = listenOnLoopback();
    if (!bound.ok()) {
      listening.set_value(bound.error());
      g_main_context_pop_thread_default(running_->context.get());
      return;
    }
    running_->gate = std::make_unique<ConnectionGate>(
        running_->server.get(), bound.value().first.get(), running_->context.get(), pageOrigin_);
    listening.set_value(bound.value().second);
    g_main_loop_run(running_->loop.get());
    running_->server.reset();
    running_->gate.reset();
    g_main_context_pop_thread_default(running_->context.get());
  });
  auto bound = port.get();
  if (!bound.ok()) {
    thread_.join();
    running_.reset();
    return bound.error();
  }
  origin_ = "http://127.0.0.1:" + std::to_string(bound.value());
  baseUrl_ = origin_ + "/" + secret_ + "/";
  return true;
}

}  // namespace quorl::gtk
