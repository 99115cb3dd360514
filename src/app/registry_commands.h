#pragma once

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "models/davudov.h"

namespace velorin::app {

// The shell's reference to the current registry (`bot`): read and replaced atomically, so
// a command always works with one whole registry even while initDavuDov replaces it.
class Bot {
 public:
  std::shared_ptr<models::DavuDov> get() const;
  void set(std::shared_ptr<models::DavuDov> registry);
  // The current registry; throws std::runtime_error before the first initDavuDov.
  std::shared_ptr<models::DavuDov> require() const;

 private:
  mutable std::mutex _mutex;
  std::shared_ptr<models::DavuDov> _registry;
};

// The registered channel; throws std::runtime_error for an id that is not registered.
std::shared_ptr<models::Channel> requireChannel(const models::DavuDov& registry, std::int64_t id);

// Makes a new registry, stores it in `bot`, then obtains the token and loads the channel
// list file; a failure of either step leaves the new registry in place.
void initDavuDov(Bot& bot, const models::DavuDovOptions& options);
bool validBot(const Bot& bot);
std::vector<models::ChannelInfo> getChannels(const Bot& bot);
// The channel info array of a registered id (a JSON number), or null: an id given in any
// other form, text included, finds nothing.
boost::json::value getChannel(const Bot& bot, const boost::json::value& id);
models::SearchRecord searchChannel(const Bot& bot, const std::string& channel_name);
// The emote catalogue of a registered channel; throws std::runtime_error for another id.
models::EmoteCatalogue getChannelEmotes(const Bot& bot, std::int64_t id);

}  // namespace velorin::app

namespace velorin::models {

// The registry commands' answers, as boost::json::value_from builds them from the records
// (it finds these through the records' namespace):
// - channel info (getChannels, getChannel): the array [name, id, desc, img];
// - search record (searchChannel): {"status": 200, "id", "displayName", "desc", "imgURL"},
//   or {"status": 404} alone;
// - emote catalogue (getChannelEmotes): {"ffEmotes", "bttvEmotes", "twitchEmotes"}, each a
//   list of emotes {"name", "imageUrl"}.
void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const ChannelInfo& info);
void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const SearchRecord& record);
void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const Emote& emote);
void tag_invoke(boost::json::value_from_tag, boost::json::value& json,
                const EmoteCatalogue& catalogue);

}  // namespace velorin::models
