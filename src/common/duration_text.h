#pragma once

#include <cstdint>
#include <string_view>

namespace velorin::common {

// A video's length from Twitch's duration text "3h2m1s" (each part optional: "45m10s",
// "30s", "3h2s"), in seconds. The first "h", "m" and "s" delimit the parts, each part
// starting after the delimiters before it that are present; an absent or empty part counts
// 0. Throws std::invalid_argument when a part is not a decimal whole number or the length
// does not fit in the result.
std::int64_t parseDurationText(std::string_view text);

}  // namespace velorin::common
