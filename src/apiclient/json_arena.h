#pragma once

#include <atomic>
#include <boost/json/memory_resource.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/storage_ptr.hpp>
#include <mutex>

namespace velorin::apiclient {

// Memory for JSON values that are built once on one thread and then only read, possibly by
// several threads (parsed answers, records). Allocation bumps a pointer and nothing is freed
// before the arena goes, which is what makes parsing fast. Until building ends (`share`) only
// the building thread may allocate, without a lock; afterwards (a copy made with the values'
// own storage, say) any thread may, under a lock.
class JsonArena final : public boost::json::memory_resource {
 public:
  explicit JsonArena(std::size_t first_block_size);
  // For `make`: the arena reports its own address through `self`, since the shared storage
  // that holds it does not give it away.
  JsonArena(std::size_t first_block_size, JsonArena** self);

  // A reference-counted storage over a new arena, and the arena: every value built with it
  // keeps the arena alive, so copies made with that storage stay valid on their own.
  static std::pair<boost::json::storage_ptr, JsonArena*> make(std::size_t first_block_size);

  // Ends building; from now on any thread may allocate, under a lock.
  void share() { _shared.store(true, std::memory_order_release); }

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
