#include "app/results_commands.h"

#include "results/results_store.h"

namespace velorin::app {

boost::json::array getUserVideos(const results::ResultsStore& store,
                                 const std::string& channel_name) {
  return store.getUserVideos(channel_name);
}

boost::json::object removeVideo(const results::ResultsStore& store, const std::string& channel_name,
                                const std::string& video_id) {
  return store.removeVideo(channel_name, video_id);
}

boost::json::value getVideoActivity(const results::ResultsStore& store,
                                    const std::string& channel_name, const std::string& video_id) {
  const auto activity = store.getVideoActivity(channel_name, video_id);
  if (!activity) return nullptr;
  return results::toJson(*activity);
}

boost::json::object getVideoResults(const Bot& bot, std::optional<std::int64_t> channel_id,
                                    const std::optional<std::string>& video_id) {
  const auto registry = bot.require();
  const boost::json::object unable{{"error", "Unable to process request"}};
  if (!video_id || video_id->empty() || !channel_id || *channel_id == 0) return unable;
  const auto channel = registry->getChannel(*channel_id);
  if (!channel) return unable;
  std::vector<std::string> types;
  for (const auto& category : channel->getCategories())
    types.push_back(category->getType());
  return registry->resultsStore().getVideoResults(channel->getName(), *video_id, types);
}

}  // namespace velorin::app
