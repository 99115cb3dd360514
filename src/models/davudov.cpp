/*
 * Keeps the registered Twitch channels together with the Helix client they share, and runs
 * analysis jobs on them. setupConfig comes first, because it obtains the token and builds the
 * client; setupChannels needs that client to construct a Channel for each section of the list
 * file. Channels hold the registry as their owner and come back to it for the current client, so a
 * renewed token reaches them without being passed around. Requests take a shared pointer from
 * getChannel and then work on it without _mutex, while running jobs are tracked in _jobs.
 */
#include "models/davudov.h"

#include <algorithm>
#include <stdexcept>

#include "analysis/davudov_helper.h"
#include "analysis/file_analysis_job.h"
#include "apiclient/errors.h"
#include "apiclient/helix/helix.h"
#include "apiclient/helix/token_retry.h"
#include "common/console.h"
#include "common/error_messages.h"
#include "common/ordered_entries.h"
#include "common/text.h"
#include "common/time_text.h"

namespace velorin::models {
namespace {

using common::eraseEntry;
using common::findEntry;
using common::storeInOrder;

namespace http = apiclient::http;
using apiclient::helix::displayText;
using apiclient::helix::TokenRetryAttempts;
using apiclient::helix::withTokenRetries;

// The answer to a request for a channel that the registry does not hold (it may have been
// removed since the page listed it).
constexpr std::string_view kChannelNotFound =
    "Channel not found, please add the channel again and try again.";

}  // namespace

// Makes no request: _helix stays null until setupConfig or refreshToken succeeds. The other
// initialisers read _options, not the moved-from parameter, which works because _options is
// declared first in the class.
DavuDov::DavuDov(DavuDovOptions options)
    : _options(std::move(options)),
      _tokens(_options.services.oauthUrl),
      _resultsStore(_options.resultsFolder) {}

// Hands out shared ownership, so a caller in the middle of a request keeps its client alive while
// requestToken swaps in a new one.
HelixClient DavuDov::getHelix() const {
  const std::lock_guard lock(_mutex);
  return _helix;
}

bool DavuDov::isOauthConfigured() const {
  const std::lock_guard lock(_mutex);
  return oauthConfigured;
}

bool DavuDov::getHasChannels() const {
  const std::lock_guard lock(_mutex);
  return hasChannels;
}

bool DavuDov::validBot() const {
  const std::lock_guard lock(_mutex);
  // Reads both flags under one lock. Calling the two getters here would lock the non-recursive
  // mutex twice.
  return hasChannels && oauthConfigured;
}

void DavuDov::setupConfig() {
  requestToken({}, /*setsOauthConfigured=*/true);
}

void DavuDov::refreshToken() {
  requestToken({kRefreshTokenLimit, kRefreshTokenLimit}, /*setsOauthConfigured=*/false);
}

void DavuDov::requestToken(const http::Timeouts& limits, bool setsOauthConfigured) {
  const auto credentials = config::readCredentials(_options.settingsFile);
  // An empty id or secret ends the request with a printed line and no exception, so a caller
  // learns of it by looking at getHelix() again.
  if (credentials.clientId.empty() || credentials.secret.empty()) {
    common::printLine("Unable to find credentials");
    return;
  }
  std::string token;
  // These two failures return early and leave the previous client and token in place; anything
  // else passes to the caller.
  try {
    token = _tokens.requestAppToken({credentials.clientId, credentials.secret}, limits);
  } catch (const apiclient::RequestTimeout&) {
    common::printLine("Request for refresh token timed out");
    return;
  } catch (const apiclient::HttpStatusError&) {
    common::printLine("Unable to complete post request for token");
    return;
  }

  apiclient::helix::HelixOptions helixOptions;
  helixOptions.client_secret = credentials.secret;
  helixOptions.use_cache = _options.responseCache;
  helixOptions.handle_rate_limit = true;
  // Copied, not moved, because the token is still needed for _accessToken below.
  helixOptions.bearer_token = token;
  helixOptions.base_url = _options.services.helixUrl;
  auto helix = std::make_shared<const apiclient::helix::Helix>(credentials.clientId,
                                                               std::move(helixOptions));

  const std::lock_guard lock(_mutex);
  _accessToken = std::move(token);
  _helix = std::move(helix);
  // refreshToken leaves the flag as it is, and a later failed request does not reset it.
  if (setsOauthConfigured) oauthConfigured = true;
}

void DavuDov::setupChannels() {
  const config::ChannelListFile file(_options.channelListFile);
  config::Ini channels;
  {
    // The file lock covers just the read. Loading the sections makes network calls and would
    // otherwise block other users of the file.
    const auto fileLock = file.lock();
    channels = file.read();
  }
  for (const auto& section : channels.sections())
    loadSection(section);
  const std::lock_guard lock(_mutex);
  // Reached when no section threw, even if some were skipped for an error status or the file had
  // none. After an exception the flag stays false, though sections loaded earlier remain
  // registered.
  hasChannels = true;
}

// Turns one section into a registered channel: the section name is the channel id, each key a
// category type and each value that category's emotes.
void DavuDov::loadSection(const config::IniSection& section) {
  const auto id = common::parseWholeNumber(section.name);
  if (!id)
    throw std::runtime_error(
        fmt::format("The channel list section [{}] does not name a channel id.", section.name));
  apiclient::helix::TokenRetryPolicy policy;
  policy.onFailure = [](const apiclient::helix::AttemptFailure& failure) {
    if (!failure.last) common::printLine("401 Unauthorized error, refreshing access token");
  };
  try {
    // The client argument goes unused because the Channel constructor asks the owner for it. Each
    // attempt starts with a fresh Channel; refilling a half-filled one would make addCategory
    // throw for a duplicate type.
    withTokenRetries(
        *this, TokenRetryAttempts::kSectionLoad, getHelix(),
        [&](const HelixClient&) {
          const auto channel = makeChannel(*id);
          for (const auto& [type, value] : section.keys) {
            auto category = std::make_shared<Category>(type, *id);
            for (auto& emote : config::splitEmotes(value))
              category->addEmote(std::move(emote));
            channel->addCategory(std::move(category));
          }
          // Registration comes last, so an attempt that fails earlier leaves the registry
          // untouched.
          addChannel(channel);
        },
        policy);
  } catch (const apiclient::HttpStatusError& error) {
    // Skips this section alone and lets setupChannels go on; errors of other kinds end the whole
    // load.
    common::printLine("Other error received: {}", error.status());
  }
}

// Must be called without _mutex held: the constructor looks the user up through getHelix(), which
// takes that lock. The result is not registered until addChannel gets it.
std::shared_ptr<Channel> DavuDov::makeChannel(ChannelId id) {
  return std::make_shared<Channel>(id, *this, _options.services);
}

void DavuDov::addChannel(const std::shared_ptr<Channel>& channel) {
  // Runs before the channel becomes visible to other threads, and an error here leaves both maps
  // unchanged.
  channel->populateEmotes();
  ChannelInfo info{channel->getName(), channel->getId(), channel->getDesc(), channel->getImg()};
  const std::lock_guard lock(_mutex);
  // Both maps change under one lock, so a reader does not find a channel without its info.
  storeInOrder(_channels, channel->getId(), channel);
  storeInOrder(_channelInfo, channel->getId(), std::move(info));
}

std::vector<ChannelInfo> DavuDov::getChannels() const {
  const std::lock_guard lock(_mutex);
  std::vector<ChannelInfo> infos;
  infos.reserve(_channelInfo.size());
  for (const auto& [id, info] : _channelInfo)
    infos.push_back(info);
  return infos;
}

std::optional<ChannelInfo> DavuDov::getChannelInfo(ChannelId id) const {
  const std::lock_guard lock(_mutex);
  const auto* info = findEntry(_channelInfo, id);
  // findEntry points into the map, so the value is copied before the lock is released.
  return info ? std::optional(*info) : std::nullopt;
}

std::shared_ptr<Channel> DavuDov::getChannel(ChannelId id) const {
  const std::lock_guard lock(_mutex);
  const auto* channel = findEntry(_channels, id);
  // The shared pointer lets a caller finish its work on a channel that removeChannel drops
  // meanwhile.
  return channel ? *channel : nullptr;
}

SearchRecord DavuDov::searchForChannel(const std::string& channelName) {
  try {
    auto helix = getHelix();
    if (!helix) {
      common::printLine("Helix creation failed");
      // A failure that throws here ends in the catch below, so the search answers 404.
      setupConfig();
      helix = getHelix();
    }
    // A stale token is replaced by setting the client up anew, without a line of its own.
    apiclient::helix::TokenRetryPolicy policy;
    policy.newToken = [this] { setupConfig(); };
    return withTokenRetries(
        *this, TokenRetryAttempts::kChannelSearch, std::move(helix),
        [&](const HelixClient& client) -> SearchRecord {
          // A missing client and an unknown login both give the default record with status 404.
          const auto user = client ? client->user(channelName) : nullptr;
          if (!user) return {};
          return {200, displayText(user->id), displayText(user->display_name),
                  displayText(user->description), displayText(user->profile_image_url)};
        },
        policy);
  } catch (const std::exception&) {
    return {};
  }
}

void DavuDov::removeChannel(ChannelId channel_id) {
  const std::lock_guard lock(_mutex);
  // addChannel fills the maps together, so an id is normally in both or in neither; for an unknown
  // id the second erase is not tried.
  if (!eraseEntry(_channels, channel_id) || !eraseEntry(_channelInfo, channel_id)) {
    common::printLine("Channel doesn't exist.");
    throw std::runtime_error("Channel doesn't exist.");
  }
}

std::optional<analysis::JobResult> DavuDov::clipVideo(ChannelId channel_id,
                                                      const std::optional<std::string>& id) {
  try {
    return runJob(channel_id, id);
  } catch (const std::exception& error) {
    // Setting the registry up or starting the job failed before any attempt.
    common::printLine(common::errorMessageText(error));
    // The caller gets the general message, while the details go to the console.
    return analysis::JobResult::failure(400, std::string(analysis::kUnableToProcess));
  }
}

analysis::JobResult DavuDov::analyseFile(ChannelId channel_id, const std::filesystem::path& file,
                                         const std::string& name,
                                         const std::function<void(const std::string&)>& onEntered,
                                         const chatfile::KnownVideo& video) {
  // Unlike runJob, this does not ask for a Helix client first.
  const auto channel = getChannel(channel_id);
  if (!channel) return analysis::JobResult::failure(404, std::string(kChannelNotFound));
  const auto job = std::make_shared<analysis::FileAnalysisJob>(channel, _resultsStore, _jobs, file,
                                                               name, _options.countActivity, video);
  return job->run(onEntered);
}

chatfile::KnownVideo DavuDov::knownVideo(ChannelId channel_id, const std::string& video_id) const {
  chatfile::KnownVideo known;
  // Set before any look-up, so the id is returned even when the channel is not registered or
  // Twitch does not list the video.
  known.id = video_id;
  const auto channel = getChannel(channel_id);
  if (!channel) return known;
  if (const auto video = channel->listedVideo(video_id)) {
    const std::string createdAt = apiclient::helix::displayText(video->created_at);
    known.start = common::parseTimeText(createdAt);
    known.title = apiclient::helix::displayText(video->title);
    known.createdAt = createdAt;
  }
  return known;
}

std::optional<analysis::JobResult> DavuDov::runJob(ChannelId channel_id,
                                                   const std::optional<std::string>& id) {
  // Without a client the request is not carried out, even if the set-up below succeeds; it
  // prepares the registry for the next one.
  if (!getHelix()) {
    common::printLine("Helix creation failed");
    try {
      setupConfig();
    } catch (const std::exception& error) {
      common::printLine(common::errorMessageText(error));
    }
    return std::nullopt;
  }
  const auto channel = getChannel(channel_id);
  if (!channel) return analysis::JobResult::failure(404, std::string(kChannelNotFound));
  const auto job =
      std::make_shared<analysis::DavuDovHelper>(channel, *this, _jobs, _options.jobSleeper,
                                                _options.countActivity, _options.replayPageLimits);
  // A request without an id enters the bookkeeping once its job knows the latest video.
  if (id) _jobs.enterJob(channel_id, *id, job);
  // run blocks this thread. The job was entered beforehand so that cancelVideo and
  // getVideoProgress can find it from other threads.
  return job->run(id);
}

void DavuDov::cancelVideo(ChannelId channel_id, const std::string& video_id) {
  _jobs.cancelVideo(channel_id, video_id);
}

std::optional<analysis::JobProgress> DavuDov::getVideoProgress(ChannelId channel_id,
                                                               const std::string& video_id) const {
  return _jobs.getVideoProgress(channel_id, video_id);
}

bool DavuDov::isProcessing(ChannelId channel_id, std::string_view video_id) const {
  return _jobs.isProcessing(channel_id, video_id);
}

std::vector<VideoSummary> DavuDov::getProcessingVideos() const {
  std::vector<VideoSummary> summaries;
  for (const auto& [id, videos] : _jobs.getProcessing()) {
    const auto channel = getChannel(id);
    if (!channel) continue;
    // Chat files being analysed describe their videos themselves; Twitch the others.
    std::vector<std::string> onTwitch;
    for (const auto& video : videos) {
      if (const auto info = _jobs.videoInfo(id, video)) {
        std::error_code error;
        // The error_code overload reports a failed check as false instead of throwing.
        const bool clipped =
            std::filesystem::exists(_resultsStore.channelFolder(channel->getName()) / video, error);
        summaries.push_back(summaryOfFileVideo(video, *info, id, clipped, /*processing=*/true));
      } else {
        onTwitch.push_back(video);
      }
    }
    // getVideos takes an empty list as a request for the latest VODs. If both running videos of a
    // channel came from chat files, calling it would add up to nine unrelated videos.
    if (onTwitch.empty()) continue;
    auto listing = channel->getVideos(onTwitch);
    // Drops the channel's Twitch videos; summaries of its chat files were added above and stay.
    if (listing.failed) continue;
    // Twitch videos follow the channel's file videos: with A and C on Twitch and B from a file,
    // the order A, B, C becomes B, A, C.
    summaries.insert(summaries.end(), std::make_move_iterator(listing.videos.begin()),
                     std::make_move_iterator(listing.videos.end()));
  }
  return summaries;
}

}  // namespace velorin::models
