/*
 * Writes a record of per-bucket chat counts as a JSON object and reads one back. The writer checks
 * nothing, while the reader tests each member and gives up on the whole record at the first that
 * does not fit, so a caller never gets a half-filled one. The total and the category lists go
 * through the same pair of list helpers.
 */
#include "results/video_activity.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

namespace velorin::results {
namespace {

namespace json = boost::json;

json::array countsToJson(const std::vector<std::int64_t>& counts) {
  return json::array(counts.begin(), counts.end());
}

// A list of whole numbers that are not negative, or nothing.
std::optional<std::vector<std::int64_t>> countsFromJson(const json::value* json) {
  // A null pointer is accepted here, so the result of if_contains can be passed straight in for a
  // missing member.
  const auto* list = json ? json->if_array() : nullptr;
  if (!list) return std::nullopt;
  std::vector<std::int64_t> counts;
  counts.reserve(list->size());
  for (const auto& entry : *list) {
    // if_int64 matches only the signed integer kind, so 3.0, which is held as a double, fails the
    // list as surely as text would.
    const auto* count = entry.if_int64();
    if (!count || *count < 0) return std::nullopt;
    counts.push_back(*count);
  }
  return counts;
}

std::optional<std::int64_t> wholeNumber(const json::object& object, std::string_view key) {
  const auto* found = object.if_contains(key);
  const auto* number = found ? found->if_int64() : nullptr;
  if (!number) return std::nullopt;
  return *number;
}

}  // namespace

json::object toJson(const VideoActivity& activity) {
  json::object categories;
  // Keyed by type, so if a type occurred twice the later list would replace the earlier one.
  for (const auto& [type, counts] : activity.categories)
    categories[type] = countsToJson(counts);
  return json::object{{"bucket", activity.bucket},
                      {"duration", activity.duration},
                      {"total", countsToJson(activity.total)},
                      {"categories", std::move(categories)}};
}

std::optional<VideoActivity> videoActivityFromJson(const json::value& json) {
  const auto* object = json.if_object();
  if (!object) return std::nullopt;
  const auto bucket = wholeNumber(*object, "bucket");
  const auto duration = wholeNumber(*object, "duration");
  auto total = countsFromJson(object->if_contains("total"));
  const auto* categoriesValue = object->if_contains("categories");
  const auto* categories = categoriesValue ? categoriesValue->if_object() : nullptr;
  // A duration of 0 and an empty total are accepted; a bucket must be at least 1.
  if (!bucket || *bucket <= 0 || !duration || *duration < 0 || !total || !categories)
    return std::nullopt;

  VideoActivity activity{*bucket, *duration, std::move(*total), {}};
  for (const auto& [type, value] : *categories) {
    auto counts = countsFromJson(&value);
    // The length is compared with activity.total because total has been moved from by now. With
    // three totals, a category of two counts rejects the whole record.
    if (!counts || counts->size() != activity.total.size()) return std::nullopt;
    activity.categories.emplace_back(std::string(type), std::move(*counts));
  }
  return activity;
}

}  // namespace velorin::results
