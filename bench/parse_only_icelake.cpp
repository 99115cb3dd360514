// parseOnly with simdjson's icelake kernel: compiled for its instruction set (see
// CMakeLists.txt), which makes it simdjson's built-in kernel here.
#define VELORIN_BENCH_KERNEL icelake_kernel
#include "parse_only_kernel.h"

static_assert(std::is_same_v<simdjson::ondemand::parser, simdjson::icelake::ondemand::parser>);
