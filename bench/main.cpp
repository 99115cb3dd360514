// The benchmarks' entry point: the allocator is tuned as the program tunes it, so that the
// figures are the program's.
#include <benchmark/benchmark.h>

#include "common/allocator_tuning.h"

int main(int argc, char** argv) {
  velorin::common::tuneAllocatorForLargeAnswers();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
