#pragma once

#include <boost/json/fwd.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velorin::results {

// The chat's activity over one VOD: per bucket of `bucket` seconds from the VOD's start,
// the comments analysed (`total`) and, per category type, those among them that used at
// least one of the category's emotes. Every list has one entry per bucket.
struct VideoActivity {
  std::int64_t bucket = 10;
  std::int64_t duration = 0;
  std::vector<std::int64_t> total;
  // In the order the categories were counted (by type name).
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> categories;

  bool operator==(const VideoActivity&) const = default;
};

// {"bucket": 10, "duration": <seconds>, "total": [...], "categories": {"<type>": [...]}}:
// the record as the activity file holds it.
boost::json::object toJson(const VideoActivity& activity);

// The record read back from that form; nothing when the value has another shape (a member
// missing or of another kind, a negative count, lists of different lengths).
std::optional<VideoActivity> videoActivityFromJson(const boost::json::value& json);

}  // namespace velorin::results
