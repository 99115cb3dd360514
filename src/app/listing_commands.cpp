/*
 * Answers the listing commands from the registry and defines the JSON form of the answers. The
 * commands return typed records and know nothing of JSON; the tag_invoke overloads do the
 * conversion when boost::json::value_from is called on a record.
 */
#include "app/listing_commands.h"

#include <boost/json.hpp>

namespace velorin::app {

models::VideoListing getVideos(const Bot& bot, std::int64_t channel_id,
                               const std::optional<std::vector<std::string>>& videos) {
  // An absent list and an empty one both reach the channel as an empty vector. requireChannel
  // throws for an unknown id before any listing starts.
  return requireChannel(*bot.require(), channel_id)
      ->getVideos(videos.value_or(std::vector<std::string>{}));
}

std::vector<models::VideoSummary> getProcessingVideos(const Bot& bot) {
  return bot.require()->getProcessingVideos();
}

}  // namespace velorin::app

namespace velorin::models {

namespace json = boost::json;

void tag_invoke(json::value_from_tag, json::value& value, const VideoSummary& summary) {
  value = json::object{{"id", summary.id},
                       {"title", summary.title},
                       {"date", summary.date},
                       {"desc", summary.desc},
                       {"thumbnail", summary.thumbnail},
                       {"url", summary.url},
                       {"clipped", summary.clipped},
                       {"channelId", summary.channelId},
                       {"processing", summary.processing},
                       {"duration", summary.duration}};
}

void tag_invoke(json::value_from_tag, json::value& value, const VideoListing& listing) {
  // A failed listing is an object and a successful one an array, so the two differ by type, and an
  // empty array still means success.
  if (listing.failed)
    value = json::object{{"error", "An unexpected error occurred."}};
  else
    value = json::value_from(listing.videos);
}

}  // namespace velorin::models
