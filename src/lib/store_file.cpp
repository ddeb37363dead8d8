#include "lib/store_file.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include "lib/text.h"

namespace quorl {
namespace {

void appendIndent(std::string& out, int level) {
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

void appendString(std::string& out, std::string_view raw) {
  // Keys and values come from parsed JSON or from the page and are valid already; this guards
  // the file against any other caller, so that it always reads back. nlohmann writes the usual
  // escapes and leaves other UTF-8 as it is.
  const std::string text = isValidUtf8(raw) ? std::string(raw) : toValidUtf8(raw);
  out.append(nlohmann::json(text).dump());
}

template <class Integer>
void appendInteger(std::string& out, Integer value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendValue(std::string& out, const nlohmann::json& value, int level) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array: {
      const bool isObject = value.is_object();
      if (value.empty()) {
        out.append(isObject ? "{}" : "[]");
        return;
      }
      out.push_back(isObject ? '{' : '[');
      bool first = true;
      // nlohmann::json keeps object members in a std::map<std::string>, whose order is the
      // byte order of the keys (char_traits compares as unsigned char).
      for (auto member = value.begin(); member != value.end(); ++member) {
        out.append(first ? "\n" : ",\n");
        first = false;
        appendIndent(out, level + 1);
        if (isObject) {
          appendString(out, member.key());
          out.append(": ");
        }
        appendValue(out, member.value(), level + 1);
      }
      out.push_back('\n');
      appendIndent(out, level);
      out.push_back(isObject ? '}' : ']');
      return;
    }
    case nlohmann::json::value_t::string:
      appendString(out, value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::boolean:
      out.append(value.get<bool>() ? "true" : "false");
      return;
    case nlohmann::json::value_t::number_integer:
      appendInteger(out, value.get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      appendInteger(out, value.get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      out.append(formatStoreNumber(value.get<double>()));
      return;
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      out.append("null");
      return;
  }
}

}  // namespace

std::string formatStoreNumber(double value) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return "0";  // -0 too, as JSON.stringify writes it

  std::string out;
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  // The shortest digits that read back as the same double, as d.ddde±x; the layout below then
  // follows ECMAScript's Number::toString (n is the decimal point's position after the digits'
  // start).
  char scientific[32];
  const auto end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                 std::chars_format::scientific)
                       .ptr;
  const std::string_view text(scientific, static_cast<std::size_t>(end - scientific));
  const auto e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  const std::string_view exponentText = text.substr(e + 1);
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;

  if (k <= n && n <= 21) {
    out.append(digits);
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits);
  } else {
    out.push_back(digits.front());
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    appendInteger(out, std::abs(n - 1));
  }
  return out;
}

std::string serializeStoreFile(const nlohmann::json& object) {
  std::string out;
  appendValue(out, object, 0);
  return out;
}

std::optional<nlohmann::json> parseStoreFile(std::string_view text) {
  try {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object() || !withinNestingLimit(parsed, kStoreNestingLimit)) return std::nullopt;
    return parsed;
  } catch (const std::exception&) {
    // Only running out of memory gets here; a file we cannot hold counts as unreadable.
    return std::nullopt;
  }
}

}  // namespace quorl
