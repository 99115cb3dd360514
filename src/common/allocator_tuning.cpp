#include "common/allocator_tuning.h"

#include <malloc.h>

namespace velorin::common {

namespace {

// Blocks below this size come from the heap; larger ones are still mapped on their own.
constexpr int MAP_ALONE_FROM_BYTES = 4 * 1024 * 1024;
// Free memory at the top of the heap kept for reuse before it is returned to the system.
constexpr int KEEP_FREE_BYTES = 64 * 1024 * 1024;

}  // namespace

void tuneAllocatorForLargeAnswers() {
  // A refused setting leaves the allocator's default, which is correct, only slower.
  ::mallopt(M_MMAP_THRESHOLD, MAP_ALONE_FROM_BYTES);
  ::mallopt(M_TRIM_THRESHOLD, KEEP_FREE_BYTES);
}

}  // namespace velorin::common
