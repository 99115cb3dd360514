#pragma once

#include <string_view>

namespace velorin::common {

// The text without white space (space, tab, line breaks, form feed, vertical tab) at
// either end.
std::string_view trim(std::string_view text);

}  // namespace velorin::common
