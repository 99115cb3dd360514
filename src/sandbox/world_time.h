#pragma once

#include <cstdint>
#include <string>

namespace velorin::sandbox {

// "YYYY-MM-DDTHH:MM:SSZ" (with ".mmm" before the "Z" when asked) of a time in milliseconds
// since 1970.
std::string utcText(std::int64_t epochMilliseconds, bool withMilliseconds);
// Seconds since 1970 of a "YYYY-MM-DDTHH:MM:SSZ" text of the world's own making.
std::int64_t epochSeconds(const std::string& text);

}  // namespace velorin::sandbox
