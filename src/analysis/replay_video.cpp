/*
 * Finds the VOD an analysis works on, and can ask whether Helix still has it. The lookup goes from
 * the channel's login to a user, from there to a video listing, and from the listing to a record
 * with its comments. The id and time are checked before it returns, so a caller gets a filled
 * ReplayVideo or an exception.
 */
#include "analysis/replay_video.h"

#include <fmt/format.h>

#include <stdexcept>

#include "analysis/chat_message.h"
#include "apiclient/errors.h"
#include "apiclient/facade_options.h"
#include "apiclient/helix/helix.h"
#include "common/duration_text.h"
#include "common/files.h"

namespace velorin::analysis {

ReplayVideo lookUpVideo(const apiclient::helix::HelixClient& helix, const AnalysedChannel& channel,
                        const std::optional<std::string>& videoId,
                        apiclient::http::Timeouts pageLimits, std::function<bool()> stopRequested) {
  if (!helix) throw std::runtime_error("There is no Helix client to look the video up with.");
  const auto user = helix->user(channel.getLogin());
  if (!user)
    throw std::runtime_error(fmt::format("Twitch knows no user named {}.", channel.getLogin()));
  apiclient::QueryArgs args;
  if (videoId) {
    args.set("id", *videoId);
  } else {
    args.set("first", std::int64_t{1});
  }
  auto videos = user->videos(args);
  ReplayVideo video;
  for (auto [record, comments] : videos.comments()) {
    // A lookup by id lists the user's other videos when Twitch does not know the id; only
    // the requested video may be analysed under its id.
    if (videoId && apiclient::helix::displayText(record->id) != *videoId) continue;
    video.record = std::move(record);
    video.comments.emplace(std::move(comments));
    video.comments->setPageLimits(pageLimits);
    // A cancel also gives up the page request under way, instead of waiting for its answer.
    video.comments->stopWhen(stopRequested);
  }
  // Reached without a record when the listing is empty or holds only videos with other ids.
  if (!video.record) throw VideoNotFound();
  video.id = apiclient::helix::displayText(video.record->id);
  // Checked before the id is handed out, so that callers can name a folder by it.
  if (!common::isPlainPathComponent(video.id))
    throw std::runtime_error(fmt::format("The video id \"{}\" cannot name a folder.", video.id));
  video.title = apiclient::helix::displayText(video.record->title);
  video.createdAt = apiclient::helix::displayText(video.record->created_at);
  video.duration = common::parseDurationText(textOf(video.record->duration));
  const auto start = common::parseTimeText(video.createdAt);
  if (!start)
    throw std::runtime_error(
        fmt::format("The video's time \"{}\" is not a valid date and time.", video.createdAt));
  video.start = *start;
  return video;
}

bool helixStillHasVideo(const apiclient::helix::HelixClient& helix, const std::string& videoId) {
  if (!helix) throw std::runtime_error("There is no Helix client to look the video up with.");
  apiclient::FacadeOptions options = apiclient::facadeOptionsOf(*helix->api);
  // Only this local copy of the options changes; the client passed in keeps its own cache setting.
  options.use_cache = false;
  options.base_url = helix->api->base_url;
  const apiclient::helix::Helix uncached(helix->api->client_id.value_or(""), std::move(options));
  try {
    const auto video = uncached.video(videoId);
    return video && apiclient::helix::displayText(video->id) == videoId;
  } catch (const apiclient::HttpStatusError& error) {
    // Only these two statuses mean the video is gone. Another one, such as 500, says nothing about
    // the video, so it is passed on instead of being read as a deletion.
    if (error.status() == 404 || error.status() == 410) return false;
    throw;
  }
}

}  // namespace velorin::analysis
