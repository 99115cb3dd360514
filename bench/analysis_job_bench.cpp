// A whole VOD analysis job against the local fake Twitch: from the first request to the last
// results file, for a long chat replay and four categories, with the dispatch pause replaced
// by none; with the response cache on (as the registry's client uses it) and off, and with
// the counting of the chat's activity on (as the program runs) and off, so that its cost
// shows as the ratio of two figures of the same run.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "apiclient/api.h"
#include "fake_twitch.h"
#include "measurements.h"

namespace {

using velorin::apiclient::API;
using velorin::bench::COMMENTS_PER_PAGE;
using velorin::bench::FakeTwitch;
using velorin::bench::peakResidentMegabytes;

// Sanitizer builds only prove that the benchmark runs: their figures mean nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t JOB_COMMENTS = 5'000;
#else
constexpr std::size_t JOB_COMMENTS = 200'000;
#endif

// Comments per second of whole jobs (each starting with an empty response cache), and the
// process's peak resident memory (run one mode alone for the peak to be its own).
void BM_AnalysisJob(benchmark::State& state) {
  const bool use_cache = state.range(0) != 0;
  const bool count_activity = state.range(1) != 0;
  FakeTwitch twitch({.responseCache = use_cache, .countActivity = count_activity});
  twitch.v5.add_generated_replay("1", JOB_COMMENTS / COMMENTS_PER_PAGE, COMMENTS_PER_PAGE);
  // One job untimed first: the first job of a process runs on a cold heap, which would
  // weigh on whichever mode happened to run first.
  API::flush_cache();
  if (const auto warmUp = twitch.registry->clipVideo(111, std::string("1"));
      !warmUp || warmUp->status != 200) {
    state.SkipWithError("the job failed");
    return;
  }
  std::int64_t comments = 0;
  for (auto _ : state) {
    state.PauseTiming();
    API::flush_cache();
    state.ResumeTiming();
    const auto result = twitch.registry->clipVideo(111, std::string("1"));
    if (!result || result->status != 200) {
      state.SkipWithError("the job failed");
      break;
    }
    comments += static_cast<std::int64_t>(JOB_COMMENTS);
  }
  API::flush_cache();
  state.SetItemsProcessed(comments);
  state.counters["maxrss_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_AnalysisJob)
    ->ArgNames({"cache", "activity"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
