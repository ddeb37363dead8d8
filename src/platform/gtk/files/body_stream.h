#pragma once

#include <libsoup/soup.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/file_descriptor.h"
#include "lib/local_files.h"
#include "platform/gtk/glib/gobject_ptr.h"

namespace quorl::gtk {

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
  void startStreaming(std::size_t& count, GSocket* connection);

  // False once everything has been handed over.
  bool appendNext(SoupMessageBody* body);
};

// Lays out the body of an answer to a request for `size` bytes of `mediaType` as `plan` says
// (the whole file, one range, or several as multipart/byteranges) into `stream`, and sets the
// headers that describe it; answers the body's length.
std::uint64_t layOutBody(const RangePlan& plan, std::uint64_t size, const std::string& mediaType,
                         SoupMessageHeaders* headers, BodyStream& stream);

// Streams `stream` as the body of `message`, one chunk each time the connection has taken the
// last; `message` owns it from here on.
void streamBody(SoupServerMessage* message, std::unique_ptr<BodyStream> stream);

}  // namespace quorl::gtk
