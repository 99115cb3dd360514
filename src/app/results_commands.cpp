/*
 * Turns what the results store holds about a channel's videos into the JSON that pages receive.
 * The helpers fix the shape of the answers. getVideoResults finds a registered channel's name and
 * category types and hands them to videoResults, which reads the store; the other commands take
 * the channel name directly. Store exceptions become console lines, error records or an empty
 * list, except in getVideoActivity. No results are kept between calls.
 */
#include "app/results_commands.h"

#include "common/console.h"
#include "common/error_messages.h"

namespace velorin::app {
namespace {

namespace json = boost::json;

// Takes a JSON value rather than a string because removeVideo also passes the result of
// errorMessageList, while other callers pass plain text.
json::object errorAnswer(json::value message) {
  return json::object{{"error", std::move(message)}};
}

json::value rangesAnswer(const std::optional<std::vector<results::StoredRange>>& ranges) {
  // Absent ranges give {}, while a present but empty list gives [], so a page can tell the two
  // apart. One range from 10 to 20 gives [{"start": 10, "end": 20}].
  if (!ranges) return json::object();
  json::array answer;
  for (const auto& range : *ranges)
    answer.push_back(json::object{{"start", range.start}, {"end", range.end}});
  return answer;
}

json::array countsAnswer(const std::vector<std::int64_t>& counts) {
  return json::array(counts.begin(), counts.end());
}

// The pages' form of a VOD's activity: {"bucket", "duration", "total", "categories":
// {"<type>": [...]}}, the counts per bucket.
json::object activityAnswer(const results::VideoActivity& activity) {
  json::object categories;
  for (const auto& [type, counts] : activity.categories)
    categories[type] = countsAnswer(counts);
  return json::object{{"bucket", activity.bucket},
                      {"duration", activity.duration},
                      {"total", countsAnswer(activity.total)},
                      {"categories", std::move(categories)}};
}

}  // namespace

json::array getUserVideos(const results::ResultsStore& store, const std::string& channel_name) {
  try {
    const auto ids = store.getUserVideos(channel_name);
    return json::array(ids.begin(), ids.end());
  } catch (const results::NotInStore&) {
    common::printLine("Channel folder not found");
  } catch (const results::StoreAccessError& error) {
    common::printLine(common::errorMessageText(error));
  }
  // Both failures end here, so to the page they look the same as a channel without videos.
  return {};
}

json::object removeVideo(const results::ResultsStore& store, const std::string& channel_name,
                         const std::string& video_id) {
  try {
    store.removeVideo(channel_name, video_id);
    return json::object{{"success", "Video was successfully deleted"}};
  } catch (const results::NotInStore&) {
    common::printLine("Video file not found");
    return errorAnswer("Video file not found");
  } catch (const results::StoreAccessError& error) {
    common::printLine(common::errorMessageText(error));
    return errorAnswer(common::errorMessageList(error));
  }
}

json::value getVideoActivity(const results::ResultsStore& store, const std::string& channel_name,
                             const std::string& video_id) {
  // Nothing is caught here: an exception from the store goes on to the caller.
  const auto activity = store.getVideoActivity(channel_name, video_id);
  if (!activity) return nullptr;
  return activityAnswer(*activity);
}

json::object getVideoResults(const Bot& bot, std::optional<std::int64_t> channel_id,
                             const std::optional<std::string>& video_id) {
  // Comes before the argument checks, so without a registry even an empty request throws. Holding
  // the pointer keeps the channel and the store from one registry, even if initDavuDov replaces it
  // meanwhile.
  const auto registry = bot.require();
  const json::object unable = errorAnswer("Unable to process request");
  // An id of 0 counts as missing.
  if (!video_id || video_id->empty() || !channel_id || *channel_id == 0) return unable;
  const auto channel = registry->getChannel(*channel_id);
  if (!channel) return unable;
  std::vector<std::string> types;
  for (const auto& category : channel->getCategories())
    types.push_back(category->getType());
  return videoResults(registry->resultsStore(), channel->getName(), *video_id, types);
}

json::object videoResults(const results::ResultsStore& store, std::string_view channelName,
                          std::string_view videoId, const std::vector<std::string>& types) {
  try {
    json::object answer;
    for (const auto& category : store.getVideoResults(channelName, videoId, types))
      answer[category.type] = rangesAnswer(category.ranges);
    return answer;
  } catch (const results::NotInStore&) {
    return errorAnswer("Video was not processed");
  } catch (const results::StoreAccessError& error) {
    common::printLine(common::errorMessageText(error));
    common::printLine("Exception!");
    return errorAnswer("Unable to read file");
  }
}

}  // namespace velorin::app
