#include <cstdio>

#include "app/application.h"
#include "common/allocator_tuning.h"

int main() {
  velorin::common::tuneAllocatorForLargeAnswers();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return velorin::app::runProgram();
}
