/*
 * Lays out an HTTP response body as a list of text and file-range segments and feeds it to libsoup
 * chunk by chunk, so a large file is not held whole in memory. layOutBody fills the list and the
 * headers and returns the total length; streamBody ties the stream to its message. Each chunk
 * written brings on the next, until the segments run out or a read fails. The timer set by
 * startStreaming watches the same progress and shuts down a connection that stands still.
 */
#include "platform/gtk/files/body_stream.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "lib/secret.h"

namespace quorl::gtk {
namespace {

// What one connection holds of its file at a time, while the reader lets it wait.
constexpr std::size_t kChunkSize = 64 * 1024;
// A body none of which the reader took for this long (up to twice as long) is given up, so that
// readers that never read free their place for others.
constexpr guint kStallSeconds = 10;

// Runs only after a chunk was written, so the first one has to be appended before this can carry
// the body on.
void onWroteChunk(SoupServerMessage* message, gpointer data) {
  auto* stream = static_cast<BodyStream*>(data);
  stream->moved = true;
  auto* body = soup_server_message_get_response_body(message);
  if (!stream->appendNext(body)) soup_message_body_complete(body);
}

}  // namespace

// Counts the stream even when there is no connection to watch. The address of count is kept, so
// the counter must stay where it is.
void BodyStream::startStreaming(std::size_t& count, GSocket* connection) {
  streaming = &count;
  ++count;
  if (!connection) return;
  socket = retain(connection);
  stallCheck.reset(g_timeout_source_new_seconds(kStallSeconds));
  g_source_set_callback(
      stallCheck.get(),
      +[](gpointer self) -> gboolean {
        auto& stream = *static_cast<BodyStream*>(self);
        // Each check clears the flag for the next: with the last chunk written at second 1, the
        // check at 10 finds it set and the one at 20 shuts the socket down.
        if (std::exchange(stream.moved, false)) return G_SOURCE_CONTINUE;
        g_socket_shutdown(stream.socket.get(), TRUE, TRUE, nullptr);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(stallCheck.get(), g_main_context_get_thread_default());
}

bool BodyStream::appendNext(SoupMessageBody* body) {
  while (segment < segments.size()) {
    auto& current = segments[segment];
    if (!current.isFile) {
      soup_message_body_append(body, SOUP_MEMORY_COPY, current.text.data(), current.text.size());
      ++segment;
      return true;
    }
    // Ranges include their end: 0 to 149999 is 150000 bytes, read as 65536, 65536 and 18928 when
    // no read falls short. The call after that finds offset at length and steps to the next
    // segment.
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
    // Moves on by what was read, not by what was wanted, so the next call continues a short read
    // where it stopped.
    offset += static_cast<std::uint64_t>(got);
    soup_message_body_append_take(body, reinterpret_cast<guchar*>(buffer.release()),
                                  static_cast<gsize>(got));
    return true;
  }
  return false;
}

// The length returned has to match what appendNext sends, so part heads and the tail are counted
// from the very strings queued. A 416 queues nothing and returns 0.
std::uint64_t layOutBody(const RangePlan& plan, std::uint64_t size, const std::string& mediaType,
                         SoupMessageHeaders* headers, BodyStream& stream) {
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
      // Later boundaries need a line break to part them from the file bytes before; the first has
      // none before it.
      if (&range != &plan.ranges.front()) head.insert(0, "\r\n");
      length += head.size() + static_cast<std::uint64_t>(range.end - range.start + 1);
      stream.segments.push_back({std::move(head), {}, false});
      stream.segments.push_back({{}, range, true});
    }
    std::string tail = "\r\n--" + boundary + "--\r\n";
    length += tail.size();
    stream.segments.push_back({std::move(tail), {}, false});
  } else {
    soup_message_headers_replace(headers, "Content-Type", mediaType.c_str());
    const ByteRange whole{0, static_cast<std::int64_t>(size) - 1};
    const auto range = plan.status == 206 ? plan.ranges.front() : whole;
    if (plan.status == 206) {
      soup_message_headers_replace(headers, "Content-Range", contentRange(range, size).c_str());
    }
    // An empty file makes whole run from 0 to -1: nothing is queued and the length stays 0.
    if (size > 0) {
      length = static_cast<std::uint64_t>(range.end - range.start + 1);
      stream.segments.push_back({{}, range, true});
    }
  }
  return length;
}

// The message owns the stream from here and deletes it with itself, which keeps the handler's bare
// pointer valid.
void streamBody(SoupServerMessage* message, std::unique_ptr<BodyStream> stream) {
  auto* owned = stream.release();
  g_object_set_data_full(G_OBJECT(message), "quorl-body", owned, [](gpointer data) {
    std::unique_ptr<BodyStream>(static_cast<BodyStream*>(data));
  });
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(onWroteChunk), owned);
}

}  // namespace quorl::gtk
