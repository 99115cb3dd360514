#include "common/duration_text.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>

namespace velorin::common {
namespace {

constexpr auto npos = std::string_view::npos;

[[noreturn]] void refuse(std::string_view text) {
  throw std::invalid_argument("invalid duration text: '" + std::string(text) + "'");
}

// The text between `from` and `to` (exclusive) read as a whole number; 0 when `to` is
// absent or the text is empty.
std::int64_t part(std::string_view text, std::size_t from, std::size_t to) {
  if (to == npos || to <= from) return 0;
  const std::string_view digits = text.substr(from, to - from);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0) refuse(text);
  return value;
}

// Where the part that ends at a delimiter begins: just after the nearest earlier delimiter
// that is present, else at the start. "3h2s" has no minutes, so its seconds begin after
// the "h".
std::size_t partStart(std::initializer_list<std::size_t> earlierDelimiters) {
  std::size_t start = 0;
  for (const auto delimiter : earlierDelimiters)
    if (delimiter != npos) start = std::max(start, delimiter + 1);
  return start;
}

}  // namespace

std::int64_t parseDurationText(std::string_view text) {
  const auto h = text.find('h');
  const auto m = text.find('m');
  const auto s = text.find('s');
  const std::int64_t hours = part(text, 0, h);
  const std::int64_t minutes = part(text, partStart({h}), m);
  const std::int64_t seconds = part(text, partStart({h, m}), s);
  // Each part bounded alone, so the sum below cannot overflow either.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 4;
  if (hours > kMax / 3600 || minutes > kMax / 60 || seconds > kMax) refuse(text);
  return 3600 * hours + 60 * minutes + seconds;
}

}  // namespace velorin::common
