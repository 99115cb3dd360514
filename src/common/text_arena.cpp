/*
 * Copies the bytes of texts into arena memory, without alignment or a terminating zero after them.
 */
#include "common/text_arena.h"

#include <cstring>

namespace velorin::common {

std::string_view TextArena::copy(std::string_view text) {
  if (text.empty()) return {};
  auto* copied = static_cast<char*>(_memory.allocate(text.size(), 1));
  std::memcpy(copied, text.data(), text.size());
  return {copied, text.size()};
}

}  // namespace velorin::common
