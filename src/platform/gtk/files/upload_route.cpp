#include "platform/gtk/files/upload_route.h"

#include <chrono>
#include <memory>
#include <string>

#include "lib/json.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {
namespace {

constexpr const char* kIncomingKey = "quorl-upload";
// "Too Many Requests": as many uploads, or bytes of them, are held as may be.
constexpr int kTooManyUploads = 429;

int statusOf(UploadRefusal refusal) {
  switch (refusal) {
    case UploadRefusal::TooLarge:
      return SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
    case UploadRefusal::NoRoom:
      return SOUP_STATUS_INSUFFICIENT_STORAGE;
    case UploadRefusal::Crowded:
      return kTooManyUploads;
    case UploadRefusal::Gone:
      return SOUP_STATUS_GONE;
    case UploadRefusal::Failed:
      break;
  }
  return SOUP_STATUS_INTERNAL_SERVER_ERROR;
}

void onChunk(SoupServerMessage* message, GBytes* chunk, gpointer data) {
  auto& incoming = *static_cast<IncomingUpload*>(data);
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (const auto refusal = incoming.append({bytes, size}))
    answerAtOnce(message, statusOf(*refusal));
}

}  // namespace

void receiveUpload(SoupServerMessage* message, Uploads& uploads, std::string_view pageOrigin) {
  auto* headers = soup_server_message_get_request_headers(message);
  // Web pages cannot forge their origin; only the player's own page uploads.
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  if (!origin || origin != pageOrigin) return answerAtOnce(message, SOUP_STATUS_FORBIDDEN);
  std::optional<std::uint64_t> announced;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    announced = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  }
  auto begun = uploads.begin(announced);
  if (const auto* refusal = std::get_if<UploadRefusal>(&begun)) {
    return answerAtOnce(message, statusOf(*refusal));
  }
  auto incoming = std::make_unique<IncomingUpload>(std::move(std::get<IncomingUpload>(begun)));
  g_signal_connect(message, "got-chunk", G_CALLBACK(onChunk), incoming.get());
  g_object_set_data_full(G_OBJECT(message), kIncomingKey, incoming.release(), [](gpointer data) {
    std::unique_ptr<IncomingUpload>(static_cast<IncomingUpload*>(data));
  });
}

void answerUpload(SoupServerMessage* message, Uploads& uploads) {
  auto* incoming = static_cast<IncomingUpload*>(g_object_get_data(G_OBJECT(message), kIncomingKey));
  auto kept = incoming ? uploads.keep(std::move(*incoming))
                       : std::variant<int, UploadRefusal>(UploadRefusal::Failed);
  // The upload's file is the kept one's now, or gone; its count goes with it.
  g_object_set_data(G_OBJECT(message), kIncomingKey, nullptr);
  auto* headers = soup_server_message_get_response_headers(message);
  if (const auto* refusal = std::get_if<UploadRefusal>(&kept)) {
    soup_server_message_set_status(message, statusOf(*refusal), nullptr);
    soup_message_headers_set_content_length(headers, 0);
    return;
  }
  // Lets it go if no command names it in time, though no further upload comes to look. On the
  // server's own context, which goes before the uploads do.
  GSourcePtr check(g_timeout_source_new_seconds(static_cast<guint>(
      std::chrono::ceil<std::chrono::seconds>(uploads.limits().claimWithin).count() + 1)));
  g_source_set_callback(
      check.get(),
      +[](gpointer uploads) {
        static_cast<Uploads*>(uploads)->releaseUnclaimed();
        return G_SOURCE_REMOVE;
      },
      &uploads, nullptr);
  g_source_attach(check.get(), g_main_context_get_thread_default());
  const auto body = Json{{"upload", std::get<int>(kept)}}.dump();
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(),
                                   body.size());
}

void answerAtOnce(SoupServerMessage* message, int status) {
  auto* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_set_content_length(headers, 0);
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                     soup_status_get_phrase(static_cast<guint>(status)) + "\r\n";
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer head) {
        *static_cast<std::string*>(head) += std::string(name) + ": " + value + "\r\n";
      },
      &head);
  head += "\r\n";
  // Taken back from libsoup, which then lets go of the request. The answer is a few hundred
  // bytes on a connection that has sent nothing yet, so the write does not wait.
  GObjectPtr<GIOStream> stream(soup_server_message_steal_connection(message));
  if (!stream) return;
  g_output_stream_write_all(g_io_stream_get_output_stream(stream.get()), head.data(), head.size(),
                            nullptr, nullptr, nullptr);
  g_io_stream_close(stream.get(), nullptr, nullptr);
}

}  // namespace quorl::gtk
