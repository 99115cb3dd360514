#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velorin::common {

// The text without white space (space, tab, line breaks, form feed, vertical tab) at
// either end.
std::string_view trim(std::string_view text);

// The whole text read as a decimal integer (an optional "-" and digits only), or nothing.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);

}  // namespace velorin::common
