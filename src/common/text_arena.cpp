#include "common/text_arena.h"

#include <algorithm>
#include <cstring>

namespace velorin::common {

std::string_view TextArena::copy(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > _left) {
    const std::size_t size = std::max(kPieceSize, text.size());
    _pieces.push_back(std::make_unique_for_overwrite<char[]>(size));
    _free = _pieces.back().get();
    _left = size;
  }
  std::memcpy(_free, text.data(), text.size());
  const std::string_view copied(_free, text.size());
  _free += text.size();
  _left -= text.size();
  return copied;
}

}  // namespace velorin::common
