#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "models/category.h"
#include "results/video_info.h"

namespace velorin::models {

// A video as the pages list it. The flags tell whether the video has results in the
// results store and whether its analysis is running; the length comes last, so that the
// keys before it keep their order.
struct VideoSummary {
  std::string id;
  std::string title;
  std::string date;  // the local calendar date of the creation time, "YYYY-MM-DD"
  std::string desc;
  std::string thumbnail;
  std::string url;
  bool clipped = false;
  ChannelId channelId = 0;
  bool processing = false;
  std::string duration;  // Twitch's length text, e.g. "3h8m33s"; after the listed keys

  bool operator==(const VideoSummary&) const = default;
};

// The answer of a VOD listing: the summaries, or the listing error record when the listing
// failed.
struct VideoListing {
  std::vector<VideoSummary> videos;
  bool failed = false;

  static VideoListing error() { return {{}, true}; }
};

// The summary of a video analysed from a chat file, from what the file told of it: no
// thumbnail (the placeholder), no address, the file's name as its description.
VideoSummary summaryOfFileVideo(const std::string& id, const results::VideoInfo& info,
                                ChannelId channelId, bool clipped, bool processing);

// A length in seconds as Twitch writes lengths: "3h8m33s", "45m10s", "30s".
std::string durationText(std::int64_t seconds);

// The address the pages show for a thumbnail: every "%{...}" size placeholder (up to the
// next "}") becomes 300; an empty address becomes the pages' placeholder image.
std::string thumbnailOf(std::string_view thumbnailUrl);

// The calendar date, in the machine's time zone, of a UTC creation time of the exact form
// YYYY-MM-DDTHH:MM:SSZ, as "YYYY-MM-DD". Throws std::invalid_argument for any other form.
std::string localDateOf(std::string_view createdAt);

}  // namespace velorin::models
