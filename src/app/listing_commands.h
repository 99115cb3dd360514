#pragma once

#include <boost/json/value_from.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/registry_commands.h"
#include "models/video_summary.h"

namespace velorin::app {

// Summaries of the registered channel's latest VODs (no ids, or none given) or of the
// videos with the given ids, or the listing error record. Throws std::runtime_error for a
// channel id that is not registered or before the first initDavuDov.
models::VideoListing getVideos(const Bot& bot, std::int64_t channel_id,
                               const std::optional<std::vector<std::string>>& videos);

// Summaries of the videos whose analysis runs.
std::vector<models::VideoSummary> getProcessingVideos(const Bot& bot);

}  // namespace velorin::app

namespace velorin::models {

// The listing commands' answers, as boost::json::value_from builds them from the records:
// - video summary: {"id", "title", "date", "desc", "thumbnail", "url", "clipped",
//   "channelId", "processing", "duration"}, in this order;
// - listing (getVideos): the list of summaries, or the listing error record
//   {"error": "An unexpected error occurred."} when the listing failed.
void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const VideoSummary& summary);
void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const VideoListing& listing);

}  // namespace velorin::models
