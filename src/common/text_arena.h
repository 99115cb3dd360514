#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace velorin::common {

// Copies of texts, packed one after another into a few large pieces of memory that never
// move: a view of a copy stays valid as long as the arena. Many small texts then cost one
// allocation per piece and lie together, where a reader takes them in order.
class TextArena {
 public:
  static constexpr std::size_t kPieceSize = 16 * 1024;

  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // A copy of `text`, in a new piece when the current one lacks the room (a text longer
  // than kPieceSize gets a piece of its own size).
  std::string_view copy(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> _pieces;
  char* _free = nullptr;
  std::size_t _left = 0;
};

}  // namespace velorin::common
