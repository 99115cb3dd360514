// The analysis of the sandbox's largest VOD (the big channel's 8-hour broadcast) end to end:
// the simulated Twitch makes the chat replay page by page, the registry's job reads it over
// loopback and runs one detector per mood category, with the dispatch pause replaced by none.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>

#include "apiclient/api.h"
#include "apiclient/service_addresses.h"
#include "common/files.h"
#include "measurements.h"
#include "models/davudov.h"
#include "sandbox/simulated_twitch.h"
#include "support/temp_dir.h"

namespace {

using velorin::apiclient::API;
using velorin::bench::peakResidentMegabytes;
namespace sandbox = velorin::sandbox;

// The world's VOD with the most chat.
std::pair<const sandbox::WorldChannel*, const sandbox::WorldVideo*> largestVod(
    const sandbox::World& world) {
  // The pointers lead into `world`, so they hold only as long as it does. They stay null if no
  // video has a positive rate and duration, and the benchmark dereferences both.
  std::pair<const sandbox::WorldChannel*, const sandbox::WorldVideo*> largest{};
  double most = 0;
  // Rate times length estimates a VOD's comments without making its chat. The comparison is
  // strict, so of two equal VODs the first is kept.
  for (const auto& channel : world.channels)
    for (const auto& video : channel.videos)
      if (video.chatRate * static_cast<double>(video.duration) > most) {
        most = video.chatRate * static_cast<double>(video.duration);
        largest = {&channel, &video};
      }
  return largest;
}

// Makes every page's text and counts the "commenter" key, which stands for one comment each,
// instead of parsing the JSON. Chat that quotes the key cannot match, because quotes inside a JSON
// string are escaped.
std::int64_t commentCount(const sandbox::WorldChannel& channel, const sandbox::WorldVideo& video) {
  std::int64_t count = 0;
  for (std::size_t page = 0; page < video.pageCount(); ++page) {
    const std::string text = video.commentsPage(channel, page);
    for (auto at = text.find(R"("commenter":)"); at != std::string::npos;
         at = text.find(R"("commenter":)", at + 1))
      ++count;
  }
  return count;
}

void BM_SandboxLargestVod(benchmark::State& state) {
  sandbox::SimulatedTwitch twitch;
  const auto [channel, video] = largestVod(twitch.world());
  const auto addresses = twitch.addresses();
  velorin::apiclient::ServiceAddresses clientAddresses;
  clientAddresses.helix = addresses.helixUrl;
  clientAddresses.v5 = addresses.v5Url;
  velorin::apiclient::setServiceAddresses(clientAddresses);

  // Declared before the registry and so destroyed after it: the settings and results paths outlast
  // the job's owner.
  const velorin::testing::TempDir folder;
  const auto config = folder.path() / "config";
  std::filesystem::create_directories(config);
  velorin::common::writeFileAtomically(config / "config.ini",
                                       fmt::format("[settings]\nclient_id = {}\nsecret = {}\n",
                                                   twitch.world().clientId, twitch.world().secret));
  // One section named by the channel's id, with a line per mood that lists its emotes separated by
  // commas.
  std::string list = fmt::format("[{}]\n", channel->id);
  for (const auto mood : sandbox::SCRIPTED_MOODS)
    list +=
        fmt::format("{} = {}\n", sandbox::moodName(mood), fmt::join(channel->emotesOf(mood), ","));
  velorin::common::writeFileAtomically(config / "channels.ini", list);
  velorin::models::DavuDovOptions options{addresses, config / "config.ini",
                                          config / "channels.ini"};
  options.resultsFolder = folder.path() / "data" / "channels";
  options.jobSleeper = [](std::chrono::milliseconds) {};
  velorin::models::DavuDov registry(std::move(options));
  registry.setupConfig();
  registry.setupChannels();
  // Counted ahead of the timed loop, since this makes the whole chat replay once more.
  const std::int64_t comments = commentCount(*channel, *video);

  std::int64_t processed = 0;
  for (auto _ : state) {
    // The clock stands still during the flush, so the measured time is that of the job alone.
    state.PauseTiming();
    API::flush_cache();
    state.ResumeTiming();
    const auto result = registry.clipVideo(channel->id, video->id);
    // A failed run leaves the loop before its comments are added, so the throughput covers
    // completed jobs only.
    if (!result || result->status != 200) {
      state.SkipWithError("the job failed");
      break;
    }
    processed += comments;
  }
  API::flush_cache();
  // The simulated service ends with this function, so its addresses must not stay set for whatever
  // runs next.
  velorin::apiclient::setServiceAddresses({});
  state.SetItemsProcessed(processed);
  state.counters["comments"] = static_cast<double>(comments);
  // The peak is the whole process's, simulated service included.
  state.counters["maxrss_MB"] = peakResidentMegabytes();
}
// Wall time, because detectors work outside the benchmark's own thread, whose CPU time would miss
// them.
BENCHMARK(BM_SandboxLargestVod)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
