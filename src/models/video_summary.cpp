/*
 * Builds the texts of a video's list entry from its stored facts. summaryOfFileVideo gathers them,
 * calling localDateOf for the date, thumbnailOf for the image and durationText for the length.
 * localDateOf throws on an unexpected form, and summaryOfFileVideo catches that, so an odd time
 * text does not cost the whole entry.
 */
#include "models/video_summary.h"

#include <algorithm>

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

#include "common/time_text.h"

namespace velorin::models {
namespace {

constexpr std::string_view kPlaceholderImage = "../NotFound.png";
constexpr std::string_view kThumbnailSize = "300";

}  // namespace

std::string thumbnailOf(std::string_view thumbnailUrl) {
  if (thumbnailUrl.empty()) return std::string(kPlaceholderImage);
  std::string thumbnail;
  // Each pass copies the text before a placeholder, adds the size and drops what was read:
  // "a-%{width}x%{height}.jpg" becomes "a-300x300.jpg".
  for (;;) {
    const auto open = thumbnailUrl.find("%{");
    // Without an opening, close is npos too, so one test ends the loop; an unclosed placeholder
    // stays as written.
    const auto close = open == std::string_view::npos ? open : thumbnailUrl.find('}', open + 2);
    if (close == std::string_view::npos) break;
    thumbnail.append(thumbnailUrl.substr(0, open)).append(kThumbnailSize);
    thumbnailUrl.remove_prefix(close + 1);
  }
  return thumbnail.append(thumbnailUrl);
}

std::string durationText(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  // 11313 seconds give 3 hours, then 513 / 60 = 8 minutes, and 33 seconds: "3h8m33s". A negative
  // length was raised to 0 and reads "0s".
  const auto hours = seconds / 3600, minutes = seconds % 3600 / 60, rest = seconds % 60;
  // Once hours show, zero minutes and seconds show too: 3600 gives "1h0m0s".
  if (hours > 0) return fmt::format("{}h{}m{}s", hours, minutes, rest);
  if (minutes > 0) return fmt::format("{}m{}s", minutes, rest);
  return fmt::format("{}s", rest);
}

VideoSummary summaryOfFileVideo(const std::string& id, const results::VideoInfo& info,
                                ChannelId channelId, bool clipped, bool processing) {
  VideoSummary summary;
  summary.id = id;
  summary.title = info.title;
  try {
    summary.date = info.createdAt.empty() ? std::string() : localDateOf(info.createdAt);
  } catch (const std::invalid_argument&) {
    // A file's own time text in another form: its calendar date as written.
    summary.date = info.createdAt.substr(0, 10);
  }
  summary.desc = fmt::format("Analysed from the chat file {}", info.fileName);
  summary.thumbnail = thumbnailOf("");
  summary.clipped = clipped;
  summary.channelId = channelId;
  summary.processing = processing;
  summary.duration = durationText(info.length);
  return summary;
}

std::string localDateOf(std::string_view createdAt) {
  constexpr std::string_view kForm = "YYYY-MM-DDTHH:MM:SSZ";
  const auto utc = createdAt.size() == kForm.size() && createdAt.back() == 'Z'
                       ? common::parseCutTimeText(createdAt.substr(0, kForm.size() - 1))
                       : std::nullopt;
  if (!utc)
    throw std::invalid_argument(
        fmt::format("The creation time \"{}\" does not match the form {}.", createdAt, kForm));
  const std::time_t seconds = utc->time_since_epoch().count();
  std::tm local{};
  // The local day can differ from the UTC one: 02:00Z on 1 January is still 31 December five hours
  // west.
  if (!localtime_r(&seconds, &local))
    throw std::invalid_argument(
        fmt::format("The creation time \"{}\" has no local date.", createdAt));
  // tm_year counts from 1900 and tm_mon from 0.
  return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace velorin::models
