// A whole VOD analysis job against the local fake Twitch: from the first request to the last
// results file, for a long chat replay and four categories, with the dispatch pause replaced
// by none; with the response cache on (as the registry's client uses it) and off, and with
// the counting of the chat's activity on (as the program runs) and off, so that its cost
// shows as the ratio of two figures of the same run. Beside it the same replay walked alone,
// and the peak memory of a long job beside the bytes of its pages.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "apiclient/api.h"
#include "apiclient/v5/v5.h"
#include "fake_twitch.h"
#include "measurements.h"

namespace {

using velorin::apiclient::API;
using velorin::bench::COMMENTS_PER_PAGE;
using velorin::bench::FakeTwitch;
using velorin::bench::FakeTwitchOptions;
using velorin::bench::peakResidentMegabytes;

// Sanitizer builds only prove that the benchmark runs: their figures mean nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t JOB_COMMENTS = 5'000;
constexpr std::int64_t LONG_JOB_COMMENTS = 10'000;
#else
constexpr std::size_t JOB_COMMENTS = 200'000;
constexpr std::int64_t LONG_JOB_COMMENTS = 1'000'000;
#endif

// The fake Twitch serving a generated replay of `comments` comments as video "1".
struct JobReplay {
  JobReplay(FakeTwitchOptions options, std::size_t comments) : twitch(options) {
    pageBytes =
        twitch.v5.add_generated_replay("1", comments / COMMENTS_PER_PAGE, COMMENTS_PER_PAGE);
  }

  FakeTwitch twitch;
  std::size_t pageBytes = 0;  // of the whole replay
};

bool runJob(benchmark::State& state, FakeTwitch& twitch) {
  const auto result = twitch.registry->clipVideo(111, std::string("1"));
  if (result && result->status == 200) return true;
  state.SkipWithError("the job failed");
  return false;
}

// Runs whole jobs (each starting with an empty response cache); false when one failed.
bool runJobs(benchmark::State& state, FakeTwitch& twitch, std::size_t comments) {
  std::int64_t done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    API::flush_cache();
    state.ResumeTiming();
    if (!runJob(state, twitch)) return false;
    done += static_cast<std::int64_t>(comments);
  }
  API::flush_cache();
  state.SetItemsProcessed(done);
  return true;
}

// Comments per second of whole jobs, and the process's peak resident memory (run one mode
// alone for the peak to be its own).
void BM_AnalysisJob(benchmark::State& state) {
  JobReplay replay({.responseCache = state.range(0) != 0, .countActivity = state.range(1) != 0},
                   JOB_COMMENTS);
  // One job untimed first: the first job of a process runs on a cold heap, which would
  // weigh on whichever mode happened to run first.
  API::flush_cache();
  if (!runJob(state, replay.twitch)) return;
  if (runJobs(state, replay.twitch, JOB_COMMENTS))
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

// The same replay walked alone, without the cache: each comment read as the job's filter and
// detectors read it, nothing handed on. The job's ceiling.
void BM_ReplayWalkAlone(benchmark::State& state) {
  JobReplay replay({.responseCache = false, .countActivity = false}, JOB_COMMENTS);
  velorin::apiclient::v5::V5Options options;
  options.base_url = replay.twitch.v5.base_url();
  const velorin::apiclient::v5::V5 client("fakeclientid", options);
  std::int64_t comments = 0;
  for (auto _ : state) {
    for (const auto& comment : client.comments("1")) {
      benchmark::DoNotOptimize(comment->created_at.if_string());
      benchmark::DoNotOptimize(comment->message.body.if_string());
      benchmark::DoNotOptimize(comment->commenter.display_name.if_string());
      ++comments;
    }
  }
  state.SetItemsProcessed(comments);
}
BENCHMARK(BM_ReplayWalkAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peak resident memory of one long job (run it alone for the peak to be its own), beside
// the bytes of the replay's pages: with the cache on the pages stay, with it off they pass.
void BM_AnalysisJobMemory(benchmark::State& state) {
  const auto comments = static_cast<std::size_t>(state.range(1));
  JobReplay replay({.responseCache = state.range(0) != 0, .countActivity = true}, comments);
  if (!runJobs(state, replay.twitch, comments)) return;
  const double pageMegabytes = static_cast<double>(replay.pageBytes) / 1e6;
  state.counters["maxrss_MB"] = peakResidentMegabytes();
  state.counters["pages_MB"] = pageMegabytes;
  state.counters["cache_on_limit_MB"] = 1.2 * pageMegabytes + 50;
}
BENCHMARK(BM_AnalysisJobMemory)
    ->ArgNames({"cache", "comments"})
    ->Args({1, LONG_JOB_COMMENTS})
    ->Args({0, LONG_JOB_COMMENTS})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
