#pragma once

#include <optional>
#include <string_view>

#include "common/highlight_range.h"

namespace velorin::common {

// The cut time text of a Twitch time text: the part before the first ".", or, with no ".",
// the text less its last character (the "Z" of a UTC time). Fractions of a second are
// thereby cut off.
std::string_view cutTimeText(std::string_view timeText) noexcept;

// Reads a cut time text of the exact form YYYY-MM-DDTHH:MM:SS (a valid calendar date,
// hours 00-23, minutes and seconds 00-59) as a date and time without time zone.
std::optional<common::LocalTime> parseCutTimeText(std::string_view cut) noexcept;

// The time-text rule: cut, then read. "2020-05-04T12:00:00.5Z" and "2020-05-04T12:00:00Z"
// both give 12:00:00 on 4 May 2020.
inline std::optional<common::LocalTime> parseTimeText(std::string_view timeText) noexcept {
  return parseCutTimeText(cutTimeText(timeText));
}

}  // namespace velorin::common
