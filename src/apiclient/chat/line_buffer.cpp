/*
 * Collects received bytes and hands them out as lines. append stores them and enforces the length
 * limit, even across calls; next only moves `_taken` forward, so lines already handed out stay
 * readable together until append shifts the buffer.
 */
#include "apiclient/chat/line_buffer.h"

namespace velorin::apiclient::chat {

void LineBuffer::append(std::string_view bytes) {
  // The lines taken are done with; what follows them moves to the front.
  _bytes.erase(0, _taken);
  _taken = 0;
  while (!bytes.empty()) {
    const auto lf = bytes.find('\n');
    const auto length = lf == std::string_view::npos ? bytes.size() : lf;
    const auto consumed = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (_skipping) {
      _skipping = lf == std::string_view::npos;
    } else if (_partial + length > _maxLength) {
      // With a limit of 5, "abc" followed by "defg\nhi\n" makes 3 + 4 = 7: the stored "abc" is cut
      // off again, and "hi" is kept because the LF has already ended the long line.
      ++_dropped;
      _bytes.resize(_bytes.size() - _partial);
      _partial = 0;
      _skipping = lf == std::string_view::npos;
    } else {
      _bytes.append(bytes.substr(0, consumed));
      _partial = lf == std::string_view::npos ? _partial + length : 0;
    }
    bytes.remove_prefix(consumed);
  }
}

std::optional<std::string_view> LineBuffer::next() {
  const auto lf = _bytes.find('\n', _taken);
  if (lf == std::string::npos) return std::nullopt;
  const std::string_view line(_bytes.data() + _taken, lf - _taken);
  _taken = lf + 1;
  return line;
}

}  // namespace velorin::apiclient::chat
