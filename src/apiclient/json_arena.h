#pragma once

#include <atomic>
#include <boost/json/memory_resource.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/storage_ptr.hpp>
#include <mutex>

namespace velorin::apiclient {

// Memory for JSON values that are built once on one thread and then shared read-only with
// others (parsed answers, records). Allocation bumps a pointer and nothing is freed before
// the arena goes, which is what makes parsing and record building fast. Until `share` is
// called only the building thread may allocate, without a lock; afterwards every allocation
// (a copy made by a reader with the values' own storage, say) takes a lock, so an arena
// that is reachable from several threads stays sound.
class JsonArena final : public boost::json::memory_resource {
 public:
  // Use `make`; the arena reports its own address through `self`, since the shared storage
  // that holds it does not give it away.
  JsonArena(std::size_t first_block_size, JsonArena** self);

  // Marks the end of building: from now on other threads may reach the arena.
  void share() { _shared.store(true, std::memory_order_release); }

  // A shared (reference-counted) storage for values built in a new arena, and the arena.
  static std::pair<boost::json::storage_ptr, JsonArena*> make(std::size_t first_block_size);

 private:
  void* do_allocate(std::size_t size, std::size_t alignment) override;
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const boost::json::memory_resource& other) const noexcept override {
    return this == &other;
  }

  boost::json::monotonic_resource _arena;
  std::atomic<bool> _shared{false};
  std::mutex _mutex;
};

}  // namespace velorin::apiclient

template <>
struct boost::json::is_deallocate_trivial<velorin::apiclient::JsonArena> : std::true_type {};
