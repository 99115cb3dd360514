#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>

namespace velorin::common {

// Copies of texts, packed one after another into a few large pieces of memory that never
// move: a view of a copy stays valid as long as the arena. Many small texts then cost one
// allocation per piece and lie together, where a reader takes them in order.
class TextArena {
 public:
  // The size of the first piece; later ones grow, and a long text gets a piece of its size.
  static constexpr std::size_t kPieceSize = 16 * 1024;

  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // A copy of `text`.
  std::string_view copy(std::string_view text);

 private:
  std::pmr::monotonic_buffer_resource _memory{kPieceSize};
};

}  // namespace velorin::common
