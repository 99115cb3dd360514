#include "apiclient/json_arena.h"

#include <stdexcept>

namespace velorin::apiclient {

JsonArena::JsonArena(std::size_t first_block_size) : _arena(first_block_size) {}

JsonArena::JsonArena(std::size_t first_block_size, JsonArena** self) : JsonArena(first_block_size) {
  *self = this;
}

std::pair<boost::json::storage_ptr, JsonArena*> JsonArena::make(std::size_t first_block_size) {
  JsonArena* arena = nullptr;
  boost::json::storage_ptr storage =
      boost::json::make_shared_resource<JsonArena>(first_block_size, &arena);
  return {std::move(storage), arena};
}

void* JsonArena::do_allocate(std::size_t size, std::size_t alignment) {
  switch (_state.load(std::memory_order_acquire)) {
    case State::building:
      return _arena.allocate(size, alignment);
    case State::shared: {
      const std::lock_guard lock(_mutex);
      return _arena.allocate(size, alignment);
    }
    case State::sealed:
      break;
  }
  throw std::logic_error(
      "JSON values of a sealed answer cannot be copied with its storage; name a storage of "
      "their own");
}

}  // namespace velorin::apiclient
