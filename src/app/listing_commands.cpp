#include "app/listing_commands.h"

namespace velorin::app {

models::VideoListing getVideos(const Bot& bot, std::int64_t channel_id,
                               const std::optional<std::vector<std::string>>& videos) {
  return requireChannel(*bot.require(), channel_id)
      ->getVideos(videos.value_or(std::vector<std::string>{}));
}

std::vector<models::VideoSummary> getProcessingVideos(const Bot& bot) {
  return bot.require()->getProcessingVideos();
}

}  // namespace velorin::app
