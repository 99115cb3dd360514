// The VOD listing of a channel (Channel::getVideos).
#include <boost/json.hpp>

#include <filesystem>

#include "apiclient/errors.h"
#include "apiclient/helix/helix.h"
#include "apiclient/helix/token_retry.h"
#include "common/console.h"
#include "common/error_messages.h"
#include "common/files.h"
#include "models/channel.h"

namespace velorin::models {

using apiclient::helix::displayText;
using apiclient::helix::TokenRetryAttempts;
using apiclient::helix::withTokenRetries;

namespace {

// The answer of a Helix lookup; an error status is printed as its message list and passed on.
template <typename Lookup>
auto printingStatusErrors(Lookup&& lookup) {
  try {
    return lookup();
  } catch (const apiclient::HttpStatusError& error) {
    common::printLine(common::errorMessageText(error));
    throw;
  }
}

}  // namespace

VideoListing Channel::getVideos(const std::vector<std::string>& videos) {
  return videos.empty() ? listLatestVideos() : listGivenVideos(videos);
}

apiclient::helix::TokenRetryPolicy Channel::listingPolicy() {
  apiclient::helix::TokenRetryPolicy policy;
  policy.renewal = apiclient::helix::TokenRetryPolicy::Renewal::NewerClientFirst;
  policy.onFailure = [](const apiclient::helix::AttemptFailure& failure) {
    if (!failure.last) common::printLine("Helix is out of date, refreshing.");
  };
  return policy;
}

// The user look-up and every page of the listing run inside one attempt, so that a stale
// token met anywhere renews the client and starts the listing again.
VideoListing Channel::listLatestVideos() {
  try {
    return withTokenRetries(
        _davuDov, TokenRetryAttempts::kLatestVideos, _davuDov.getHelix(),
        [this](const HelixClient& helix) {
          if (!helix) return VideoListing::error();
          return printingStatusErrors([&] { return latestVideosWith(*helix); });
        },
        listingPolicy());
  } catch (const apiclient::HttpStatusError&) {
    return VideoListing::error();
  }
}

VideoListing Channel::latestVideosWith(const apiclient::helix::Helix& helix) const {
  const auto user = helix.user(apiclient::helix::UserRef(_login));
  if (!user) return VideoListing::error();
  auto listed = user->videos({{"first", kLatestVideosCount}});
  VideoListing listing;
  for (const auto& video : listed) {
    listing.videos.push_back(summaryOf(*video));
    // Stop before the iteration asks for a next page.
    if (std::ssize(listing.videos) == kLatestVideosCount) break;
  }
  return listing;
}

VideoListing Channel::listGivenVideos(const std::vector<std::string>& ids) {
  VideoListing listing;
  for (const auto& id : ids) {
    // A video analysed from a chat file is described by what the file said of it.
    if (const auto info = _davuDov.resultsStore().getVideoInfo(_name, id)) {
      listing.videos.push_back(
          summaryOfFileVideo(id, *info, _id, /*clipped=*/true, _davuDov.isProcessing(_id, id)));
      continue;
    }
    const auto video = lookUpGivenVideo(id);
    if (!video) return VideoListing::error();
    if (*video)
      listing.videos.push_back(summaryOf(**video));
    else
      common::printLine("Video not found.");
  }
  return listing;
}

std::shared_ptr<const apiclient::helix::Video> Channel::listedVideo(const std::string& id) {
  try {
    return lookUpGivenVideo(id).value_or(nullptr);
  } catch (const std::exception& error) {
    common::printLine("The video {} could not be looked up: {}", id, error.what());
    return nullptr;
  }
}

std::optional<std::shared_ptr<const apiclient::helix::Video>> Channel::lookUpGivenVideo(
    const std::string& id) {
  using Found = std::optional<std::shared_ptr<const apiclient::helix::Video>>;
  try {
    return withTokenRetries(
        _davuDov, TokenRetryAttempts::kGivenVideo, _davuDov.getHelix(),
        [&](const HelixClient& helix) -> Found {
          if (!helix) return std::nullopt;
          try {
            return printingStatusErrors(
                [&] { return helix->video(apiclient::helix::VideoId(id)); });
          } catch (const apiclient::HttpStatusError& error) {
            if (error.status() == 400) return nullptr;
            throw;
          }
        },
        listingPolicy());
  } catch (const apiclient::HttpStatusError&) {
    return std::nullopt;
  }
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
  summary.duration = displayText(video.duration);
  return summary;
}

}  // namespace velorin::models
