/*
 * Turns the stored description of a video into a JSON object and back, giving nothing when a
 * member is missing or of another kind.
 */
#include "results/video_info.h"

#include <boost/json/value.hpp>

namespace velorin::results {

boost::json::object toJson(const VideoInfo& info) {
  return {{"title", info.title},
          {"created_at", info.createdAt},
          {"length", info.length},
          {"file", info.fileName}};
}

std::optional<VideoInfo> videoInfoFromJson(const boost::json::value& json) {
  const auto* object = json.if_object();
  if (!object) return std::nullopt;
  // Returns a pointer into the parsed value, not a copy, so it is good only while json lives; null
  // covers both a missing member and one that is not text.
  const auto text = [&](std::string_view key) -> const boost::json::string* {
    const auto* found = object->if_contains(key);
    return found ? found->if_string() : nullptr;
  };
  const auto* lengthValue = object->if_contains("length");
  const auto* length = lengthValue ? lengthValue->if_int64() : nullptr;
  const auto *title = text("title"), *createdAt = text("created_at"), *file = text("file");
  // Empty texts and a length of 0 pass.
  if (!title || !createdAt || !file || !length || *length < 0) return std::nullopt;
  return VideoInfo{std::string(*title), std::string(*createdAt), *length, std::string(*file)};
}

}  // namespace velorin::results
