#include "common/console.h"

#include <cstdio>
#include <mutex>

namespace velorin::common {

void printLine(std::string_view line) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace velorin::common
