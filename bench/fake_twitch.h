// The local fake Twitch the job benchmarks run against: the services, one channel
// ("streamer", id 111) with one video ("1") and four categories whose emotes the generated
// chat uses, and a loaded registry whose jobs never pause. Each benchmark serves the
// replay it needs.
#pragma once

#include <memory>
#include <string_view>

#include "analysis/emote_category.h"
#include "models/davudov.h"
#include "sandbox/emote_services.h"
#include "sandbox/helix_service.h"
#include "sandbox/server.h"
#include "sandbox/token_service.h"
#include "sandbox/v5_service.h"
#include "support/temp_dir.h"

namespace velorin::bench {

// The channel's categories as its channel list stores them: name, then the emotes.
inline constexpr std::string_view CATEGORIES[][2] = {
    {"hype", "PogChamp"}, {"laugh", "KEKW,LUL,OMEGALUL"}, {"scared", "monkaS"}, {"vibe", "catJAM"}};

// CATEGORIES made into the channel's categories, as a job gets them.
analysis::EmoteCategories benchCategories(common::ChannelId channel);

struct FakeTwitchOptions {
  bool responseCache = false;
  bool countActivity = true;
};

class FakeTwitch {
 public:
  explicit FakeTwitch(FakeTwitchOptions options);

  sandbox::Server server;
  sandbox::HelixService helix{server};
  sandbox::V5Service v5{server};
  sandbox::TokenService tokens{server, helix};
  sandbox::EmoteServices emotes{server};
  testing::TempDir folder;
  std::shared_ptr<models::DavuDov> registry;
};

}  // namespace velorin::bench
