/*
 * Turns offsets in seconds into range text, splitting off the hours first and then minutes from
 * what remains.
 */
#include "results/range_line.h"

#include <fmt/format.h>

namespace velorin::results {
namespace {

// Division truncates toward zero, so inexact negatives go one lower: -5 / 3600 gives 0, then -1,
// which leaves 3595 seconds within the hour.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

std::string formatOffset(std::int64_t seconds) {
  const std::int64_t hours = floorDiv(seconds, 3600);
  const std::int64_t withinHour = seconds - hours * 3600;
  return fmt::format("{}h{}m{}s", hours, withinHour / 60, withinHour % 60);
}

std::string formatRangeLine(std::int64_t startOffset, std::int64_t endOffset) {
  return formatOffset(startOffset) + "-" + formatOffset(endOffset);
}

}  // namespace velorin::results
