// parseOnly with simdjson's fallback kernel, and the choice of kernel.
#include "parse_only.h"

#include <string>
// Must come before the include, which names its namespace by this macro.
#define VELORIN_BENCH_KERNEL fallback_kernel
#include "parse_only_kernel.h"

namespace velorin::bench {

namespace westmere_kernel {
std::size_t parseOnly(std::string_view text, std::size_t capacity);
}
namespace haswell_kernel {
std::size_t parseOnly(std::string_view text, std::size_t capacity);
}
namespace icelake_kernel {
std::size_t parseOnly(std::string_view text, std::size_t capacity);
}

namespace {

using Walk = std::size_t (*)(std::string_view, std::size_t);

// A name without a walk of its own gets the fallback. Choosing only takes an address; the
// processor must support the kernel once the walk is called.
Walk walkOf(std::string_view kernel) {
  if (kernel == "icelake") return &icelake_kernel::parseOnly;
  if (kernel == "haswell") return &haswell_kernel::parseOnly;
  if (kernel == "westmere") return &westmere_kernel::parseOnly;
  return &fallback_kernel::parseOnly;
}

}  // namespace

std::string_view parseOnlyKernel() {
  // Static, because the returned view may point into this string.
  static const std::string active(simdjson::get_active_implementation()->name());
  // Compares the chosen walks, not the names, so the answer is the kernel that really runs.
  return walkOf(active) == &fallback_kernel::parseOnly ? "fallback" : std::string_view(active);
}

std::size_t parseOnly(std::string_view text, std::size_t capacity) {
  // Chosen on the first call and kept, so later calls skip the name comparisons.
  static const Walk walk = walkOf(parseOnlyKernel());
  return walk(text, capacity);
}

std::size_t parseOnlyWith(std::string_view kernel, std::string_view text, std::size_t capacity) {
  return walkOf(kernel)(text, capacity);
}

}  // namespace velorin::bench
