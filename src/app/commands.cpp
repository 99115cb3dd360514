/*
 * Connects the command names the pages call to the functions that do the work. Handlers hold the
 * bot by reference, so it must outlive the table, and hold stores and options as their own copies,
 * so nothing here depends on the settings argument staying alive. An exception that leaves a
 * handler is described by describeFailure(); the channel edits instead return most of their errors
 * as ordinary answers.
 */
#include "app/commands.h"

#include "apiclient/errors.h"
#include "app/channel_commands.h"
#include "app/credentials_commands.h"
#include "app/job_commands.h"
#include "app/listing_commands.h"
#include "app/results_commands.h"
#include "config/ini.h"

namespace velorin::app {

// Sorts an error by its dynamic type, so it needs the original exception object; a copy made as
// plain std::exception would match nothing and give null. A lost connection and a timeout share
// one kind, since neither brought an answer, while an HTTP error keeps its number: status 404
// gives kind "twitch" with status 404.
boost::json::value describeFailure(const std::exception& error) {
  if (dynamic_cast<const apiclient::ConnectError*>(&error) ||
      dynamic_cast<const apiclient::RequestTimeout*>(&error))
    return {{"kind", "unreachable"}};
  if (dynamic_cast<const config::IniError*>(&error)) return {{"kind", "config-file"}};
  if (const auto* status = dynamic_cast<const apiclient::HttpStatusError*>(&error))
    return {{"kind", "twitch"}, {"status", status->status()}};
  return nullptr;
}

void registerCommands(bridge::CommandTable& table, Bot& bot,
                      const config::ServicesSettings& settings,
                      std::shared_ptr<bridge::PageFunctions> pages,
                      std::function<void()> botReady) {
  table.describeErrorsWith(describeFailure);
  const models::DavuDovOptions registryOptions{settings.services};
  // The callback runs after each successful initDavuDov, not just the first; if the setup throws,
  // it is skipped. An empty callback is allowed, and the test is needed because calling an empty
  // std::function throws.
  table.add("initDavuDov", [&bot, registryOptions, botReady = std::move(botReady)] {
    initDavuDov(bot, registryOptions);
    if (botReady) botReady();
  });
  table.add("validBot", [&bot] { return validBot(bot); });
  table.add("checkCredentials", [] { return checkCredentials(); });
  table.add("enterCredentials", [](std::string client_id, std::string client_secret) {
    enterCredentials(client_id, client_secret);
  });
  table.add("getChannels", [&bot] { return getChannels(bot); });
  // Takes the raw JSON value where its neighbours take an integer, which leaves the reading of the
  // id to getChannel().
  table.add("getChannel", [&bot](boost::json::value id) { return getChannel(bot, id); });
  table.add("getChannelEmotes", [&bot](std::int64_t id) { return getChannelEmotes(bot, id); });
  table.add("searchChannel",
            [&bot](std::string channel_name) { return searchChannel(bot, channel_name); });
  // The one results root: the registry's jobs write there and these commands read there.
  const results::ResultsStore resultsStore(registryOptions.resultsFolder);
  // Each results handler copies the store, because the local one is gone when registration
  // returns.
  table.add("getUserVideos", [resultsStore](std::string channel_name) {
    return getUserVideos(resultsStore, channel_name);
  });
  table.add("removeVideo", [resultsStore](std::string channel_name, std::string video_id) {
    return removeVideo(resultsStore, channel_name, video_id);
  });
  table.add("getVideoActivity", [resultsStore](std::string channel_name, std::string video_id) {
    return getVideoActivity(resultsStore, channel_name, video_id);
  });
  // Holds a share of the page functions, so a job started here can still reach them after the
  // caller has let go of its own pointer.
  table.add("clipVideo", [&bot, pages](std::int64_t channel_id, std::optional<std::string> id) {
    clipVideo(bot, pages, channel_id, id);
  });
  // Both arguments are optional and are handed on as they come, so the choice of what an absent
  // one selects lies with getVideoResults().
  table.add("getVideoResults",
            [&bot](std::optional<std::int64_t> channel_id, std::optional<std::string> video_id) {
              return getVideoResults(bot, channel_id, video_id);
            });
  table.add("cancelVideo", [&bot](std::int64_t channel_id, std::string video_id) {
    return cancelVideo(bot, channel_id, video_id);
  });
  table.add("getVideoProgress", [&bot](std::int64_t channel_id, std::string video_id) {
    return getVideoProgress(bot, channel_id, video_id);
  });
  table.add("getFailedVideos", [&bot] { return getFailedVideos(bot); });

  // Built from the same options as the registry and passed explicitly, so the edits go to the file
  // named there and not to the commands' default ChannelListFile(). A different file here would
  // let the registry and the stored list drift apart.
  const config::ChannelListFile channelList(registryOptions.channelListFile);
  table.add("addChannel",
            [&bot, channelList](std::string id) { return addChannel(bot, id, channelList); });
  table.add("removeChannels", [&bot, channelList](std::vector<std::string> channels) {
    return removeChannels(bot, channels, channelList);
  });
  table.add("addCategory", [&bot, channelList](std::int64_t id, std::string type,
                                               std::vector<std::string> emotes) {
    return addCategory(bot, id, type, emotes, channelList);
  });
  table.add("editCategory", [&bot, channelList](std::int64_t id, std::string type,
                                                std::vector<std::string> emotes_add,
                                                std::vector<std::string> emotes_left) {
    return editCategory(bot, id, type, emotes_add, emotes_left, channelList);
  });
  table.add("deleteCategory", [&bot, channelList](std::int64_t id, std::vector<std::string> types) {
    return deleteCategory(bot, id, types, channelList);
  });
  // An absent list stays distinct from an empty one on its way to getVideos().
  table.add("getVideos",
            [&bot](std::int64_t channel_id, std::optional<std::vector<std::string>> videos) {
              return getVideos(bot, channel_id, videos);
            });
  table.add("getProcessingVideos", [&bot] { return getProcessingVideos(bot); });
  table.add("getCategories", [&bot](std::int64_t channel) { return getCategories(bot, channel); });
}

}  // namespace velorin::app
