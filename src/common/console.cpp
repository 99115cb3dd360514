#include "common/console.h"

#include <cstdio>
#include <mutex>

namespace velorin::common {

namespace {

void writeLine(std::FILE* stream, std::string_view line) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void printLine(std::string_view line) {
  writeLine(stdout, line);
}

void printErrorLine(std::string_view line) {
  writeLine(stderr, line);
}

}  // namespace velorin::common
