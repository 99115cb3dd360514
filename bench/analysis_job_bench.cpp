// A whole VOD analysis job against the local fake Twitch: from the first request to the last
// results file, for a long chat replay and four categories, with the dispatch pause replaced
// by none; with the response cache on (as the registry's client uses it) and off, and with
// the counting of the chat's activity on (as the program runs) and off, so that its cost
// shows as the ratio of two figures of the same run.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "apiclient/api.h"
#include "apiclient/service_addresses.h"
#include "common/files.h"
#include "measurements.h"
#include "models/davudov.h"
#include "sandbox/emote_services.h"
#include "sandbox/helix_service.h"
#include "sandbox/server.h"
#include "sandbox/token_service.h"
#include "sandbox/v5_service.h"
#include "support/temp_dir.h"

namespace {

namespace sandbox = velorin::sandbox;
using velorin::apiclient::API;
using velorin::bench::COMMENTS_PER_PAGE;
using velorin::bench::peakResidentMegabytes;
using velorin::models::DavuDov;

// Sanitizer builds only prove that the benchmark runs: their figures mean nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t COMMENTS = 5'000;
#else
constexpr std::size_t COMMENTS = 200'000;
#endif

// The fake services, a channel with four categories whose emotes the generated chat uses,
// and a loaded registry whose jobs never pause.
struct Twitch {
  Twitch(bool use_cache, bool count_activity) {
    velorin::apiclient::ServiceAddresses addresses;
    addresses.helix = helix.base_url() + "/";
    addresses.v5 = v5.base_url() + "/";
    velorin::apiclient::setServiceAddresses(addresses);
    auto user = sandbox::makeUser("111", "streamer", "Streamer");
    helix.add_user(std::move(user));
    emotes.set_none(111, "streamer");
    helix.add_video(sandbox::makeVideo("1", "111"));
    v5.add_generated_replay("1", COMMENTS / COMMENTS_PER_PAGE, COMMENTS_PER_PAGE);

    const auto config = folder.path() / "config";
    std::filesystem::create_directories(config);
    velorin::common::writeFileAtomically(config / "config.ini",
                                         "[settings]\nclient_id = fakeclientid\n"
                                         "secret = fakesecret\n");
    velorin::common::writeFileAtomically(config / "channels.ini",
                                         "[111]\nhype = PogChamp\nlaugh = KEKW,LUL,OMEGALUL\n"
                                         "scared = monkaS\nvibe = catJAM\n");
    velorin::models::DavuDovOptions options;
    options.services.oauthUrl = tokens.base_url();
    options.services.helixUrl = helix.base_url() + "/";
    options.services.bttvApiUrl = emotes.bttv_api_url();
    options.services.bttvCdnUrl = emotes.bttv_cdn_url();
    options.services.subEmotesUrl = emotes.sub_emotes_url();
    options.services.ffzApiUrl = emotes.ffz_api_url();
    options.settingsFile = config / "config.ini";
    options.channelListFile = config / "channels.ini";
    options.resultsFolder = folder.path() / "data" / "channels";
    options.responseCache = use_cache;
    options.countActivity = count_activity;
    options.jobSleeper = [](std::chrono::milliseconds) {};
    registry = std::make_shared<DavuDov>(std::move(options));
    registry->setupConfig();
    registry->setupChannels();
  }

  sandbox::Server server;
  sandbox::HelixService helix{server};
  sandbox::V5Service v5{server};
  sandbox::TokenService tokens{server, helix};
  sandbox::EmoteServices emotes{server};
  velorin::testing::TempDir folder;
  std::shared_ptr<DavuDov> registry;
};

// Comments per second of whole jobs (each starting with an empty response cache), and the
// process's peak resident memory (run one mode alone for the peak to be its own).
void BM_AnalysisJob(benchmark::State& state) {
  const bool use_cache = state.range(0) != 0;
  const bool count_activity = state.range(1) != 0;
  Twitch twitch(use_cache, count_activity);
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
    comments += static_cast<std::int64_t>(COMMENTS);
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
