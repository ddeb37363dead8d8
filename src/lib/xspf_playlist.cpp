/*
 * Reads an XSPF playlist in one forward pass and gathers the first location of each track.
 * XspfReader::read alternates between the text before a tag, which goes to characters, and the
 * markup itself, which goes to markup and closeTag. Those two keep a stack of open element names,
 * and the stack decides whether text is collected or merely checked. A finished location is
 * trimmed and turned into an entry as its element closes. The first fault ends the pass, and no
 * partial list is returned.
 */
#include "lib/xspf_playlist.h"

#include <array>
#include <cstdint>
#include <optional>

#include "lib/text.h"

namespace quorl {
namespace {

// Deeper than any playlist nests (playlist, trackList, track, extension, …).
constexpr std::size_t kNestingLimit = 32;

// Expects a code point that characterReference has accepted, so four bytes are enough. 0xE9 takes
// the two-byte branch and becomes C3 A9.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// A character reference's code point ("#233", "#xE9"), nothing when it is not one XML allows.
std::optional<std::uint32_t> characterReference(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x';
  const auto digits = name.substr(hex ? 2 : 1);
  // Eight digits at most keep the sum within 32 bits: the largest hexadecimal value is 0xFFFFFFFF,
  // the largest decimal one 99999999.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t code = 0;
  for (const char c : digits) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (value < 0) return std::nullopt;
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
  }
  // Zero and the surrogates 0xD800 to 0xDFFF fall outside these ranges, so neither reaches the
  // UTF-8 encoder.
  const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                       (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                       (code >= 0x10000 && code <= 0x10FFFF);
  if (!allowed) return std::nullopt;
  return code;
}

// Appends character data with its references decoded; false for an unknown or broken one.
bool appendText(std::string& out, std::string_view text) {
  constexpr std::array<std::pair<std::string_view, char>, 5> named = {
      {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};
  while (!text.empty()) {
    const auto amp = text.find('&');
    // Without an ampersand this takes the whole remainder, so it must come before the return
    // below.
    out.append(text.substr(0, amp));
    if (amp == std::string_view::npos) return true;
    const auto semicolon = text.find(';', amp);
    if (semicolon == std::string_view::npos) return false;
    const auto name = text.substr(amp + 1, semicolon - amp - 1);
    bool known = false;
    for (const auto& [entity, character] : named) {
      if (name == entity) {
        out.push_back(character);
        known = true;
      }
    }
    if (!known) {
      const auto code = characterReference(name);
      if (!code) return false;
      appendUtf8(out, *code);
    }
    // Decoded output is not scanned again, so an escaped ampersand followed by "lt;" stays literal
    // text.
    text.remove_prefix(semicolon + 1);
  }
  return true;
}

// Drops a namespace prefix, so "x:track" matches "track"; the namespace itself is not looked up.
std::string_view localName(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The end of a tag that starts at `at` ('<'), past quoted attribute values, or npos.
std::size_t tagEnd(std::string_view text, std::size_t at) {
  // Holds the quote character that opened the current value, or 0 outside one. Only the same
  // character closes it, so an apostrophe inside double quotes changes nothing.
  char quote = 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '<') {
      return std::string_view::npos;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string trimmedLocation(std::string_view location) {
  const auto start = location.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  return std::string(location.substr(start, location.find_last_not_of(" \t\r\n") - start + 1));
}

// A location as an entry: a URI with a scheme stays as it is; a reference without one is
// percent-encoded path text.
std::string entryOf(std::string_view location) {
  const auto colon = location.find(':');
  const auto slash = location.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    return std::string(location);
  }
  // Text that cannot be percent-decoded is kept as written rather than failing the playlist.
  auto path = percentDecode(location);
  return path ? *path : std::string(location);
}

// Good for one read, which moves the entries out. It holds only a view, so the text must outlive
// it.
class XspfReader {
 public:
  XspfReader(std::string_view text, std::size_t maxEntries)
      : text_(text), maxEntries_(maxEntries) {}

  Result<std::vector<std::string>> read() {
    std::size_t at = 0;
    while (at < text_.size()) {
      const auto open = text_.find('<', at);
      // When no further tag exists, the length runs past the end and substr cuts it there, so
      // trailing text is still checked before the loop ends.
      if (!characters(text_.substr(at, open - at))) return malformed();
      if (open == std::string_view::npos) break;
      // The position returned is past the opening bracket, so each round moves forward and the
      // loop ends.
      const auto next = markup(open);
      if (!next) return error_ ? *error_ : malformed();
      at = *next;
    }
    // Catches empty text, where no root was ever opened, and input that stops with elements still
    // open.
    if (!rootSeen_ || !open_.empty()) return malformed();
    return std::move(entries_);
  }

 private:
  Error malformed() const { return Error{"it is not a well-formed XSPF playlist"}; }

  // The depth must be exactly four, so text inside a child of the location is not collected. The
  // root needs no test, since markup admits only "playlist" there.
  bool capturing() const {
    return open_.size() == 4 && open_[1] == "trackList" && open_[2] == "track" &&
           open_[3] == "location" && !trackHasLocation_;
  }

  bool characters(std::string_view text) {
    if (open_.empty()) return isBlank(text);
    if (!capturing()) {
      // Text that is not wanted is decoded all the same, so a broken reference in, say, a title
      // still refuses the playlist.
      std::string ignored;
      return appendText(ignored, text);
    }
    return appendText(location_, text);
  }

  // Reads the markup at `at` ('<'); where it ends, or nothing when it is malformed.
  std::optional<std::size_t> markup(std::size_t at) {
    const auto rest = text_.substr(at);
    if (rest.starts_with("<!--")) return past(at, "-->");
    if (rest.starts_with("<?")) return past(at, "?>");
    if (rest.starts_with("<![CDATA[")) {
      const auto end = text_.find("]]>", at);
      if (end == std::string_view::npos || open_.empty()) return std::nullopt;
      // CDATA content is taken raw, without decoding references; 9 is the length of its opening
      // mark.
      if (capturing()) location_.append(text_.substr(at + 9, end - at - 9));
      return end + 3;
    }
    // A document type may declare entities that expand without bound; no playlist needs one.
    if (rest.starts_with("<!")) return std::nullopt;
    const auto end = tagEnd(text_, at);
    if (end == std::string_view::npos) return std::nullopt;
    auto tag = text_.substr(at + 1, end - at - 1);
    if (tag.starts_with('/')) return closeTag(tag.substr(1), end);
    const bool empty = tag.ends_with('/');
    if (empty) tag.remove_suffix(1);
    const auto name = localName(tag.substr(0, tag.find_first_of(" \t\r\n")));
    if (name.empty()) return std::nullopt;
    if (open_.empty()) {
      if (rootSeen_ || name != "playlist") return std::nullopt;
      rootSeen_ = true;
    }
    if (open_.size() == kNestingLimit) return std::nullopt;
    open_.emplace_back(name);
    if (open_.size() == 3 && name == "track" && open_[1] == "trackList") {
      // Counts entries gathered, so a track that gave no location uses up none of the limit.
      if (entries_.size() == maxEntries_) {
        error_ = Error{"it names more than " + std::to_string(maxEntries_) + " entries"};
        return std::nullopt;
      }
      trackHasLocation_ = false;
    }
    // Keeps text gathered under an earlier element out of the next location.
    location_.clear();
    // An element that closes itself takes the same path as a closing tag, so the stack and the
    // location flag stay right.
    if (empty) return closeTag(name, end);
    return end + 1;
  }

  std::optional<std::size_t> closeTag(std::string_view tag, std::size_t end) {
    const auto name = localName(tag.substr(0, tag.find_first_of(" \t\r\n")));
    if (open_.empty() || open_.back() != name) return std::nullopt;
    // Must run before the pop, as capturing looks at the stack with the location still on it. A
    // blank location adds no entry but still sets the flag, so a later one in that track is
    // ignored.
    if (capturing()) {
      auto location = trimmedLocation(location_);
      if (!location.empty()) entries_.push_back(entryOf(location));
      trackHasLocation_ = true;
    }
    open_.pop_back();
    return end + 1;
  }

  std::optional<std::size_t> past(std::size_t at, std::string_view close) {
    const auto end = text_.find(close, at);
    if (end == std::string_view::npos) return std::nullopt;
    return end + close.size();
  }

  std::string_view text_;
  std::size_t maxEntries_;
  // Local names of the elements now open, outermost first.
  std::vector<std::string> open_;
  std::vector<std::string> entries_;
  std::string location_;
  // Set only when the entry limit is passed; read prefers it to the general message.
  std::optional<Error> error_;
  bool rootSeen_ = false;
  // Reset as each track opens and set when its first location closes.
  bool trackHasLocation_ = false;
};

}  // namespace

Result<std::vector<std::string>> parseXspf(std::string_view text, std::size_t maxEntries) {
  return XspfReader(text, maxEntries).read();
}

}  // namespace quorl
