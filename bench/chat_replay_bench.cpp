// Chat replay walk from the local fake v5 service: comments turned into Comment records per
// second, with and without the response cache, and the memory a long walk takes.
#include <benchmark/benchmark.h>

#include "apiclient/v5/v5.h"
#include "measurements.h"
#include "sandbox/server.h"
#include "sandbox/v5_service.h"

namespace {

using velorin::apiclient::API;
using velorin::apiclient::v5::V5;
using velorin::apiclient::v5::V5Options;
using velorin::bench::COMMENTS_PER_PAGE;
using velorin::bench::peakResidentMegabytes;
using velorin::bench::residentMegabytes;
using velorin::bench::threadCpuSeconds;
using velorin::sandbox::Server;
using velorin::sandbox::V5Service;

// The replay's comments, each record built and read the way the analysis reads it.
std::size_t walk(const V5& client, const std::string& video_id) {
  std::size_t count = 0;
  for (const auto& comment : client.comments(video_id)) {
    benchmark::DoNotOptimize(comment->created_at.if_string());
    benchmark::DoNotOptimize(comment->message.body.if_string());
    ++count;
  }
  return count;
}

V5 client(const V5Service& service, bool use_cache) {
  V5Options options;
  options.base_url = service.base_url();
  options.use_cache = use_cache;
  return V5("bench-client", options);
}

// A replay of `pages` pages of 100 comments served by a local fake, and a client for it.
struct Replay {
  Replay(std::size_t pages, bool use_cache) : twitch(client(service, use_cache)) {
    pageBytes = service.add_generated_replay("1", pages, COMMENTS_PER_PAGE);
  }

  Server server;
  V5Service service{server};
  V5 twitch;
  std::size_t pageBytes = 0;  // of the whole replay
};

// Without the cache: every page is requested, parsed and turned into records. Besides the
// wall-clock rate (which includes the fake service's work on another thread) it reports the
// rate per CPU-second of the walking thread, the figure for one core.
void BM_ChatReplayWalk(benchmark::State& state) {
  const Replay replay(static_cast<std::size_t>(state.range(0)), false);
  const V5& twitch = replay.twitch;
  std::size_t comments = 0;
  const double cpuBefore = threadCpuSeconds();
  for (auto _ : state)
    comments += walk(twitch, "1");
  state.SetItemsProcessed(static_cast<std::int64_t>(comments));
  state.counters["comments_per_cpu_second"] =
      static_cast<double>(comments) / (threadCpuSeconds() - cpuBefore);
}
BENCHMARK(BM_ChatReplayWalk)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// With the cache, first walks: every page is requested and also stored in the cache.
void BM_ChatReplayWalkCachingFirstWalk(benchmark::State& state) {
  const Replay replay(static_cast<std::size_t>(state.range(0)), true);
  const V5& twitch = replay.twitch;
  std::size_t comments = 0;
  for (auto _ : state) {
    API::flush_cache();
    comments += walk(twitch, "1");
  }
  API::flush_cache();
  state.SetItemsProcessed(static_cast<std::int64_t>(comments));
}
BENCHMARK(BM_ChatReplayWalkCachingFirstWalk)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// With the cache, repeated walks: every page comes from the cache, no request.
void BM_ChatReplayWalkFromCache(benchmark::State& state) {
  const Replay replay(static_cast<std::size_t>(state.range(0)), true);
  const V5& twitch = replay.twitch;
  API::flush_cache();
  walk(twitch, "1");
  std::size_t comments = 0;
  for (auto _ : state)
    comments += walk(twitch, "1");
  API::flush_cache();
  state.SetItemsProcessed(static_cast<std::int64_t>(comments));
}
BENCHMARK(BM_ChatReplayWalkFromCache)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory of a long walk without the cache (run it alone for the process peak to be its own):
// the resident size before, the highest seen at page boundaries while walking, and the
// process's peak.
void BM_ChatReplayMemory(benchmark::State& state) {
  const Replay replay(static_cast<std::size_t>(state.range(0)), false);
  const V5& twitch = replay.twitch;
  const double before = residentMegabytes();
  double highest = before;
  std::size_t comments = 0;
  for (auto _ : state) {
    for (const auto& comment : twitch.comments("1")) {
      benchmark::DoNotOptimize(comment->message.body.if_string());
      if (++comments % COMMENTS_PER_PAGE == 0) highest = std::max(highest, residentMegabytes());
    }
  }
  state.counters["comments"] = static_cast<double>(comments);
  state.counters["rss_before_MB"] = before;
  state.counters["rss_highest_MB"] = highest;
  state.counters["maxrss_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_ChatReplayMemory)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Memory the cache holds per comment, beside the bytes of its pages per comment (run it
// alone, so that no memory freed by an earlier benchmark is reused). Two replays of the same
// size are stored one after the other: the growth during the first also holds what is paid
// once (parser buffers, the text block kept ready, the fake service's own memory), so the
// cost per comment is the growth during the second; the first is reported beside it.
void BM_ChatReplayCacheMemory(benchmark::State& state) {
  Replay replay(static_cast<std::size_t>(state.range(0)), true);
  replay.service.add_generated_replay("2", static_cast<std::size_t>(state.range(0)),
                                      COMMENTS_PER_PAGE);
  const V5& twitch = replay.twitch;
  double firstPerComment = 0;
  double perComment = 0;
  std::size_t comments = 0;
  for (auto _ : state) {
    API::flush_cache();
    const double before = residentMegabytes();
    comments = walk(twitch, "1");
    const double afterFirst = residentMegabytes();
    walk(twitch, "2");
    firstPerComment = (afterFirst - before) * 1e6 / static_cast<double>(comments);
    perComment = (residentMegabytes() - afterFirst) * 1e6 / static_cast<double>(comments);
  }
  API::flush_cache();
  const double pagePerComment =
      static_cast<double>(replay.pageBytes) / static_cast<double>(comments);
  state.counters["first_replay_bytes_per_comment"] = firstPerComment;
  state.counters["cache_bytes_per_comment"] = perComment;
  state.counters["page_bytes_per_comment"] = pagePerComment;
  state.counters["cache_to_page_bytes"] = perComment / pagePerComment;
}
BENCHMARK(BM_ChatReplayCacheMemory)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
