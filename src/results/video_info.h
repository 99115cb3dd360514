#pragma once

#include <boost/json/fwd.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace velorin::results {

// What is known of a video that was analysed from a chat file rather than fetched from
// Twitch: its title, its start as the file gives it (a Twitch time text, or empty) and its
// length in seconds, with the name of the file. Kept beside the video's results so that its
// pages need no Twitch lookup.
struct VideoInfo {
  std::string title;
  std::string createdAt;
  std::int64_t length = 0;
  std::string fileName;

  bool operator==(const VideoInfo&) const = default;
};

// {"title": ..., "created_at": ..., "length": <seconds>, "file": ...}
boost::json::object toJson(const VideoInfo& info);

// The record read back from that form; nothing when the value has another shape.
std::optional<VideoInfo> videoInfoFromJson(const boost::json::value& json);

}  // namespace velorin::results
