// parseOnly with simdjson's westmere kernel: compiled for its instruction set (see
// CMakeLists.txt), which makes it simdjson's built-in kernel here.
#define VELORIN_BENCH_KERNEL westmere_kernel
#include "parse_only_kernel.h"

static_assert(std::is_same_v<simdjson::ondemand::parser, simdjson::westmere::ondemand::parser>);
