#pragma once

#include <libsoup/soup.h>

#include <string_view>

#include "lib/uploads.h"

namespace quorl::gtk {

// "POST {base}upload" on the local-file server: the page hands over the bytes of a file the host
// knows no path for, and is answered {"upload": id} (see lib/uploads.h).
inline constexpr std::string_view kUploadRoute = "/upload";

// Once the head of an upload request is read, for a request that carries the secret: takes its
// body as it comes, a chunk at a time, into a new upload. Refused at once, before its body is
// read, when it comes from another origin than the page's (403), announces more than the cap
// (413) or more than the disk has room for (507); refused as soon as its bytes pass the cap or
// the disk fills.
void receiveUpload(SoupServerMessage* message, Uploads& uploads, std::string_view pageOrigin);

// Once the whole body has come: keeps the upload and answers its id, or 410 when the page that
// sent it has been loaded again meanwhile.
void answerUpload(SoupServerMessage* message, Uploads& uploads);

// Answers `status` with no body on the spot and ends the connection, reading no more of the
// request: libsoup would read the whole body before answering, however large it is.
void answerAtOnce(SoupServerMessage* message, int status);

}  // namespace quorl::gtk
