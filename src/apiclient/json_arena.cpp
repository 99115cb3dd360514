/*
 * Hands out memory for JSON values from one monotonic buffer and takes the mutex only once `share`
 * has been called.
 */
#include "apiclient/json_arena.h"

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
  // The acquire load pairs with the release store in `share`, so a thread that sees the flag set
  // also sees the state in which the building thread left `_arena`.
  if (!_shared.load(std::memory_order_acquire)) return _arena.allocate(size, alignment);
  const std::lock_guard lock(_mutex);
  return _arena.allocate(size, alignment);
}

}  // namespace velorin::apiclient
