#pragma once

#include <chrono>
#include <compare>

namespace velorin::common {

// A date and time without time zone, in whole seconds (chat message times are read so).
using LocalTime = std::chrono::local_seconds;

// A stretch of a broadcast in which the chat burst into a category's emotes.
struct HighlightRange {
  LocalTime start;
  LocalTime end;

  // Ascending by start, then by end.
  friend auto operator<=>(const HighlightRange&, const HighlightRange&) = default;
};

}  // namespace velorin::common
