#pragma once

#include <chrono>
#include <thread>

namespace velorin::testing {

// Looks at `condition` every few milliseconds until it holds or `limit` has passed; true
// when it held. For conditions that nothing signals, such as a thread having ended.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velorin::testing
