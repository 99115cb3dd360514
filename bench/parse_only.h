// simdjson's On-Demand parser alone, walking every value of a JSON text with the best kernel
// this processor runs (as the page reader does): the ceiling of any reader of the same text.
#pragma once

#include <cstddef>
#include <string_view>

namespace velorin::bench {

// Walks every value of `text`, of which `capacity` bytes may be read (at least
// simdjson::SIMDJSON_PADDING more than its size): keys unescaped, texts by their token,
// numbers and literals parsed, objects and arrays walked. Answers a sum of what it read, so
// that none of it is optimised away; throws simdjson's error for a text that is not JSON.
std::size_t parseOnly(std::string_view text, std::size_t capacity);

// The kernel that parseOnly uses.
std::string_view parseOnlyKernel();

// parseOnly with the given kernel ("fallback", "westmere", "haswell" or "icelake"), which
// this processor must run. simdjson's first stage (finding the structure) always runs with
// the library's choice of kernel; the kernel here is the one of the second (reading values).
std::size_t parseOnlyWith(std::string_view kernel, std::string_view text, std::size_t capacity);

}  // namespace velorin::bench
