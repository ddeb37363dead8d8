#include "platform/gtk/files/local_file_server.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <future>
#include <utility>
#include <vector>

#include "lib/file_descriptor.h"
#include "lib/secret.h"
#include "platform/gtk/files/body_stream.h"
#include "platform/gtk/files/connection_gate.h"
#include "platform/gtk/files/upload_route.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/media_type.h"

namespace quorl::gtk {
namespace {

constexpr std::size_t kSniffSize = 4096;
// Bodies streamed at once. The page shows one cover at a time and the engine reads files by path,
// so this many are never the page's own: beyond it, a reader is told to come back.
constexpr std::size_t kMostBodies = 32;
constexpr int kListenBacklog = 512;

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
  void takeHead(std::string_view path) {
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
    const auto length = layOutBody(plan, size, mediaType, headers, *stream);
    soup_server_message_set_status(message, plan.status, nullptr);
    soup_message_headers_set_content_length(headers, static_cast<goffset>(length));

    auto* body = soup_server_message_get_response_body(message);
    soup_message_body_set_accumulate(body, FALSE);
    if (headOnly || !stream->appendNext(body)) {
      soup_message_body_complete(body);
      return;
    }
    stream->startStreaming(streaming, connectionSocket(message));
    streamBody(message, std::move(stream));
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

bool LocalFileServer::covers(std::string_view canonicalPath) {
  std::lock_guard lock(scopeMutex_);
  return inLocalFileScope(scope_, canonicalPath);
}

Result<bool> LocalFileServer::start() {
  running_ = std::make_unique<Running>();
  std::promise<Result<int>> listening;
  auto port = listening.get_future();
  thread_ = std::thread([this, &listening] {
    pthread_setname_np(pthread_self(), "file-server");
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
          Request{*static_cast<LocalFileServer*>(self), message}.takeHead(path ? path : "");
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
