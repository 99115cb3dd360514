/*
 * Sets up the benchmarks' local Twitch from one table of emote lists, CATEGORIES, used twice:
 * built directly into category objects, and written as the channel list that the registry is
 * given. The constructor first points the process-wide service addresses at the local server, then
 * adds the user and video and writes both configuration files, and only then creates the registry
 * and runs its setup.
 */
#include "fake_twitch.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "apiclient/service_addresses.h"
#include "common/files.h"
#include "models/category.h"

namespace velorin::bench {

analysis::EmoteCategories benchCategories(common::ChannelId channel) {
  analysis::EmoteCategories all;
  for (const auto& [type, emotes] : CATEGORIES) {
    auto category = std::make_shared<models::Category>(std::string(type), channel);
    // Splits at commas; the last emote ends at the text's end, which moves start past the size and
    // stops the loop. "KEKW,LUL,OMEGALUL" (17 characters) gives starts 0, 5 and 9, then 18.
    for (std::size_t start = 0; start <= emotes.size();) {
      const auto comma = std::min(emotes.find(',', start), emotes.size());
      category->addEmote(std::string(emotes.substr(start, comma - start)));
      start = comma + 1;
    }
    all.push_back(std::move(category));
  }
  return all;
}

FakeTwitch::FakeTwitch(FakeTwitchOptions fake_options) {
  apiclient::ServiceAddresses addresses;
  addresses.helix = helix.base_url() + "/";
  addresses.v5 = v5.base_url() + "/";
  apiclient::setServiceAddresses(addresses);
  helix.add_user(sandbox::makeUser("111", "streamer", "Streamer"));
  emotes.set_none(111, "streamer");
  helix.add_video(sandbox::makeVideo("1", "111"));

  const auto config = folder.path() / "config";
  std::filesystem::create_directories(config);
  common::writeFileAtomically(config / "config.ini",
                              "[settings]\nclient_id = fakeclientid\nsecret = fakesecret\n");
  // One section named by the channel's id, then a line per category, such as "laugh =
  // KEKW,LUL,OMEGALUL".
  std::string channels = "[111]\n";
  for (const auto& [type, emote_list] : CATEGORIES)
    channels += fmt::format("{} = {}\n", type, emote_list);
  common::writeFileAtomically(config / "channels.ini", channels);

  models::DavuDovOptions options;
  options.services.oauthUrl = tokens.base_url();
  options.services.helixUrl = helix.base_url() + "/";
  options.services.bttvApiUrl = emotes.bttv_api_url();
  options.services.bttvCdnUrl = emotes.bttv_cdn_url();
  options.services.subEmotesUrl = emotes.sub_emotes_url();
  options.services.ffzApiUrl = emotes.ffz_api_url();
  options.settingsFile = config / "config.ini";
  options.channelListFile = config / "channels.ini";
  options.resultsFolder = folder.path() / "data" / "channels";
  options.responseCache = fake_options.responseCache;
  options.countActivity = fake_options.countActivity;
  // Returns at once, whatever pause is asked for.
  options.jobSleeper = [](std::chrono::milliseconds) {};
  registry = std::make_shared<models::DavuDov>(std::move(options));
  registry->setupConfig();
  registry->setupChannels();
}

}  // namespace velorin::bench
