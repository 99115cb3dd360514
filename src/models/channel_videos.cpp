// The VOD listing of a channel (Channel::getVideos).
#include <boost/json.hpp>

#include <filesystem>

#include "apiclient/errors.h"
#include "apiclient/helix/helix.h"
#include "common/console.h"
#include "common/error_messages.h"
#include "common/files.h"
#include "models/channel.h"

namespace velorin::models {

using apiclient::helix::displayText;

VideoListing Channel::getVideos(const std::vector<std::string>& videos) {
  return videos.empty() ? listLatestVideos() : listGivenVideos(videos);
}

VideoListing Channel::listLatestVideos() {
  for (int attempt = 0; attempt < kLatestVideosAttempts; ++attempt) {
    const auto helix = getHelix();
    if (!helix) break;
    std::shared_ptr<const apiclient::helix::User> user;
    try {
      user = helix->user(apiclient::helix::UserRef(_name));
    } catch (const apiclient::HttpStatusError& error) {
      common::printLine(common::errorMessageText(error));
      if (error.status() != 401) break;
      takeOwnersHelix();
      continue;
    }
    if (!user) break;
    // An error status of the listing itself ends it early, so the list may be short.
    auto listed = user->videos({{"first", kLatestVideosCount}});
    VideoListing listing;
    for (const auto& video : listed) {
      listing.videos.push_back(summaryOf(*video));
      // Stop before the iteration asks for a next page.
      if (std::ssize(listing.videos) == kLatestVideosCount) break;
    }
    return listing;
  }
  return VideoListing::error();
}

VideoListing Channel::listGivenVideos(const std::vector<std::string>& ids) {
  VideoListing listing;
  for (const auto& id : ids) {
    const auto video = lookUpGivenVideo(id);
    if (!video) return VideoListing::error();
    if (*video)
      listing.videos.push_back(summaryOf(**video));
    else
      common::printLine("Video not found.");
  }
  return listing;
}

std::optional<std::shared_ptr<const apiclient::helix::Video>> Channel::lookUpGivenVideo(
    const std::string& id) {
  for (int lookup = 1;; ++lookup) {
    const auto helix = getHelix();
    if (!helix) return std::nullopt;
    try {
      return helix->video(apiclient::helix::VideoId(id));
    } catch (const apiclient::HttpStatusError& error) {
      common::printLine(common::errorMessageText(error));
      if (error.status() == 400) return nullptr;
      if (error.status() != 401 || lookup == kVideoLookupsAfter401) return std::nullopt;
      takeOwnersHelix();
    }
  }
}

void Channel::takeOwnersHelix() {
  common::printLine("Helix is out of date, refreshing.");
  setHelix(_davuDov.getHelix());
}

VideoSummary Channel::summaryOf(const apiclient::helix::Video& video) const {
  VideoSummary summary;
  summary.id = displayText(video.id);
  summary.title = displayText(video.title);
  summary.date = localDateOf(displayText(video.created_at));
  summary.desc = displayText(video.description);
  summary.thumbnail = thumbnailOf(displayText(video.thumbnail_url));
  summary.url = displayText(video.url);
  // Anything at the video's results folder counts; an id that cannot name a folder has none.
  std::error_code error;
  summary.clipped =
      common::isPlainPathComponent(summary.id) &&
      std::filesystem::exists(_davuDov.resultsStore().channelFolder(_name) / summary.id, error);
  summary.channelId = _id;
  summary.processing = _davuDov.isProcessing(_id, summary.id);
  return summary;
}

}  // namespace velorin::models
