#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace velorin::common {

// Waits for a while on the calling thread. Code that pauses on purpose takes one, so that
// tests and benchmarks can replace the pauses and never sleep for seconds.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline void sleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace velorin::common
