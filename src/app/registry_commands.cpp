/*
 * Keeps the current registry in Bot and answers the channel commands from it. initDavuDov puts a
 * new registry in place, and the other commands fetch it through require(), which throws until
 * then. Commands work on a shared pointer, so a registry that is replaced meanwhile lives until
 * the last of them has let go of it. The tag_invoke overloads at the end define the JSON form of
 * the answers.
 */
#include "app/registry_commands.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include <stdexcept>

#include "bridge/command_table.h"

namespace velorin::app {

std::shared_ptr<models::DavuDov> Bot::get() const {
  // The mutex guards the pointer alone and is released once it is copied; work on the registry
  // itself runs without this lock.
  const std::lock_guard lock(_mutex);
  return _registry;
}

void Bot::set(std::shared_ptr<models::DavuDov> registry) {
  const std::lock_guard lock(_mutex);
  // If nobody else holds the old registry, it is destroyed here under the lock, so its destructor
  // must not call back into this Bot.
  _registry = std::move(registry);
}

std::shared_ptr<models::DavuDov> Bot::require() const {
  // Tests and returns the same copy; a second get() could meet another registry.
  auto registry = get();
  if (!registry)
    throw std::runtime_error("The clip bot is not set up yet: initDavuDov has not run.");
  return registry;
}

std::shared_ptr<models::Channel> requireChannel(const models::DavuDov& registry, std::int64_t id) {
  auto channel = registry.getChannel(id);
  if (!channel) throw std::runtime_error(fmt::format("No channel with the id {}.", id));
  return channel;
}

void initDavuDov(Bot& bot, const models::DavuDovOptions& options) {
  const auto registry = std::make_shared<models::DavuDov>(options);
  // The registry is put in place before its setup, so one whose setup throws stays there and
  // validBot can still be asked about it.
  bot.set(registry);
  registry->setupConfig();
  registry->setupChannels();
}

bool validBot(const Bot& bot) {
  return bot.require()->validBot();
}

std::vector<models::ChannelInfo> getChannels(const Bot& bot) {
  return bot.require()->getChannels();
}

boost::json::value getChannel(const Bot& bot, const boost::json::value& id) {
  const auto registry = bot.require();
  // An id that is null or a text is answered with null, as an unknown channel is, but a missing
  // registry has already thrown by now.
  if (!id.is_number()) return nullptr;
  // A number in any JSON form the pages may send (5, 5.0), checked as every id argument is.
  const auto info = registry->getChannelInfo(bridge::detail::argumentAs<std::int64_t>(id, 0));
  return info ? boost::json::value_from(*info) : boost::json::value(nullptr);
}

models::SearchRecord searchChannel(const Bot& bot, const std::string& channel_name) {
  return bot.require()->searchForChannel(channel_name);
}

models::EmoteCatalogue getChannelEmotes(const Bot& bot, std::int64_t id) {
  // Unlike getChannel, an unknown id throws here.
  return requireChannel(*bot.require(), id)->getEmotes();
}

}  // namespace velorin::app

namespace velorin::models {

namespace json = boost::json;

void tag_invoke(json::value_from_tag, json::value& value, const ChannelInfo& info) {
  // The record goes out as a plain array, so its order is the format: name, id, description,
  // image. Moving or inserting an entry would shift what readers find at each position.
  value = json::array{json::value(info.name), json::value(info.id), json::value(info.desc),
                      json::value(info.img)};
}

void tag_invoke(json::value_from_tag, json::value& value, const SearchRecord& record) {
  // With any status but 200 the other fields are held back, so a 404 goes out as {"status": 404}.
  if (record.status != 200) {
    value = json::object{{"status", record.status}};
    return;
  }
  value = json::object{{"status", record.status},
                       {"id", record.id},
                       {"displayName", record.displayName},
                       {"desc", record.desc},
                       {"imgURL", record.imgURL}};
}

void tag_invoke(json::value_from_tag, json::value& value, const Emote& emote) {
  value = json::object{{"name", emote.name}, {"imageUrl", emote.imageUrl}};
}

void tag_invoke(json::value_from_tag, json::value& value, const EmoteCatalogue& catalogue) {
  // All three keys are written whatever the lists hold, so a reader can count on them.
  value = json::object{{"ffEmotes", json::value_from(catalogue.ffEmotes)},
                       {"bttvEmotes", json::value_from(catalogue.bttvEmotes)},
                       {"twitchEmotes", json::value_from(catalogue.twitchEmotes)}};
}

}  // namespace velorin::models
