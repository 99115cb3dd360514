#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velorin::common {

// The text without white space (space, tab, line breaks, form feed, vertical tab) at
// either end.
std::string_view trim(std::string_view text);

// The whole text read as a decimal integer (an optional "-" and digits only), or nothing.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);

// How a percent-encoded text is read.
enum class PercentForm {
  Plain,  // RFC 3986: "+" is itself (a path)
  Form,   // application/x-www-form-urlencoded: "+" stands for a space (a query)
};

// The text with every %XX escape decoded, or nothing when an escape is malformed ("%"
// without two hex digits after it).
std::optional<std::string> percentDecoded(std::string_view text, PercentForm form);

}  // namespace velorin::common
