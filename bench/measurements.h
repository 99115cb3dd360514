// What the benchmarks measure besides time: the process's memory and a thread's CPU time,
// and the replay page size they share.
#pragma once

#include <cstddef>

namespace velorin::bench {

// Comments per generated replay page, as Twitch serves them.
inline constexpr std::size_t COMMENTS_PER_PAGE = 100;

// CPU time of the calling thread, in seconds.
double threadCpuSeconds();

// The process's resident memory now, in megabytes.
double residentMegabytes();

// The process's highest resident memory so far, in megabytes.
double peakResidentMegabytes();

}  // namespace velorin::bench
