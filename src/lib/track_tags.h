#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tuple>

#include "lib/argument_fields.h"

namespace quorl {

// The most of one tag's text that is kept, in bytes: far more than any real title, and small
// enough that a file's tags cannot swell the page's queue or the desktop's panel.
inline constexpr std::size_t kTagTextLimit = 1024;

// What a file says of its track, as far as it could be read and trusted.
struct TrackTags {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<int> trackNumber;

  friend bool operator==(const TrackTags&, const TrackTags&) = default;
  // As the page reads them: only what is known.
  static constexpr auto fields =
      std::tuple{field("title", &TrackTags::title, Presence::Optional),
                 field("artist", &TrackTags::artist, Presence::Optional),
                 field("album", &TrackTags::album, Presence::Optional),
                 field("trackNumber", &TrackTags::trackNumber, Presence::Optional)};
};

// A tag's text as the page and the desktop may show it, or nothing. Text that is not UTF-8 is
// dropped whole (its meaning is a guess); line breaks and tabs become spaces; other control
// characters, the marks that reorder text around them and byte order marks are removed, as they
// would otherwise rearrange or hide what is shown; the rest is trimmed and cut to kTagTextLimit
// bytes on a character's boundary. Nothing is left of text that ends up empty.
std::optional<std::string> tagText(std::string_view raw);

// A track number as D-Bus and the page take it: above 0 and within an int.
std::optional<int> tagTrackNumber(std::uint64_t raw);

}  // namespace quorl
