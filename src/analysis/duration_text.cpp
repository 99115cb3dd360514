#include "analysis/duration_text.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace velorin::analysis {
namespace {

constexpr auto npos = std::string_view::npos;

// The text between `from` and `to` (exclusive) read as a whole number; 0 when `to` is
// absent or the text is empty.
std::int64_t part(std::string_view text, std::size_t from, std::size_t to) {
  if (to == npos || to <= from) return 0;
  const std::string_view digits = text.substr(from, to - from);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0) {
    throw std::invalid_argument("invalid duration text: '" + std::string(text) + "'");
  }
  return value;
}

}  // namespace

std::int64_t parseDurationText(std::string_view text) {
  const auto h = text.find('h');
  const auto m = text.find('m');
  const auto s = text.find('s');
  const std::size_t minutesFrom = h == npos ? 0 : h + 1;
  const std::size_t secondsFrom = m == npos ? 0 : m + 1;
  return 3600 * part(text, 0, h) + 60 * part(text, minutesFrom, m) + part(text, secondsFrom, s);
}

}  // namespace velorin::analysis
