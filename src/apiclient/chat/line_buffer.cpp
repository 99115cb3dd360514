#include "apiclient/chat/line_buffer.h"

#include <utility>

namespace velorin::apiclient::chat {

void LineBuffer::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto lf = bytes.find('\n');
    const auto part = bytes.substr(0, lf);
    const auto consumed = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (_skipping) {
      _skipping = lf == std::string_view::npos;
    } else if (_partial.size() + part.size() > _maxLength) {
      ++_dropped;
      _partial.clear();
      _skipping = lf == std::string_view::npos;
    } else {
      _partial.append(part);
      if (lf != std::string_view::npos) _lines.push_back(std::exchange(_partial, {}));
    }
    bytes.remove_prefix(consumed);
  }
}

std::optional<std::string> LineBuffer::next() {
  if (_lines.empty()) return std::nullopt;
  auto line = std::move(_lines.front());
  _lines.pop_front();
  return line;
}

}  // namespace velorin::apiclient::chat
