#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/job_bookkeeping.h"
#include "analysis/job_owner.h"
#include "analysis/job_result.h"
#include "apiclient/http/request.h"
#include "apiclient/oauth/token_client.h"
#include "apiclient/v5/resources/comments.h"
#include "chatfile/known_video.h"
#include "common/sleeper.h"
#include "config/channel_list_file.h"
#include "config/services_settings.h"
#include "config/settings_file.h"
#include "models/channel.h"
#include "results/results_store.h"

namespace velorin::models {

// What the pages list of a channel: display name, id, description, profile image address.
struct ChannelInfo {
  std::string name;
  ChannelId id = 0;
  std::string desc;
  std::string img;

  bool operator==(const ChannelInfo&) const = default;
};

// The answer of a channel search: status 200 with the user's fields, or 404 alone.
struct SearchRecord {
  int status = 404;
  std::string id;
  std::string displayName;
  std::string desc;
  std::string imgURL;
};

// Where the registry finds its files and the outside services.
struct DavuDovOptions {
  config::ServiceAddresses services;
  std::filesystem::path settingsFile{config::settingsFile()};
  std::filesystem::path channelListFile{config::channelListFile()};
  // The results store's root: the one place it is configured; the jobs write there and
  // the results commands read there.
  std::filesystem::path resultsFolder{common::folders().data / "channels"};
  // Whether the Helix client (and the chat replays read through it) uses the shared
  // response cache.
  bool responseCache = true;
  // Serves the pauses of the analysis jobs.
  common::Sleeper jobSleeper = common::sleepFor;
  // Whether the analysis jobs count the chat's activity (off only to measure its cost).
  bool countActivity = true;
  // Time limits of each chat replay page request of the analysis jobs.
  apiclient::http::Timeouts replayPageLimits{apiclient::v5::Comments::PAGE_CONNECT_LIMIT,
                                             apiclient::v5::Comments::PAGE_READ_LIMIT};
};

// The registry at the centre of the back end (the clip bot): the app access token and the
// Helix client built on it, the registered channels with their info arrays, and the
// bookkeeping of running analysis jobs, which it runs on request.
//
// One lock guards the channel maps, the Helix client, the access token and the two flags;
// it is never held during a network call: a token request builds the new client outside
// it and swaps it in under it, registration fetches the emote catalogue before taking it.
// The job bookkeeping has a lock of its own.
class DavuDov final : public ChannelOwner, public analysis::JobOwner {
 public:
  // Time limit of refreshToken's request, for connecting and for each wait for data.
  static constexpr std::chrono::seconds kRefreshTokenLimit{2};

  explicit DavuDov(DavuDovOptions options = {});

  HelixClient getHelix() const override;
  bool isOauthConfigured() const override;
  bool getHasChannels() const;
  // Whether the token was obtained and the channel list file loaded.
  bool validBot() const;

  // Token request without a time limit of its own; on success also sets oauthConfigured.
  // Throws config::IniError when the settings file lacks the credentials and passes a
  // connection failure or a malformed answer through; other failures are printed.
  void setupConfig() override;
  // Token request with a 2-second limit; failures as with setupConfig.
  void refreshToken() override;

  // The start-up load of the channel list file.
  void setupChannels();
  // Fetches the channel's emote catalogue, then registers it (replacing, in place, a
  // channel with the same id).
  void addChannel(const std::shared_ptr<Channel>& channel);
  // The info arrays of the registered channels, in registration order.
  std::vector<ChannelInfo> getChannels() const;
  // The registered channel's info array, or nothing.
  std::optional<ChannelInfo> getChannelInfo(ChannelId id) const;
  // The registered channel, or null.
  std::shared_ptr<Channel> getChannel(ChannelId id) const;
  // Looks a Twitch user up by login (bounded attempts).
  SearchRecord searchForChannel(const std::string& channelName);
  // Prints "Channel doesn't exist." and throws std::runtime_error with the same text when
  // the id is not registered.
  void removeChannel(ChannelId channel_id);

  // Makes a channel with the registry's current client, this registry as owner and the
  // configured emote services.
  std::shared_ptr<Channel> makeChannel(ChannelId id);

  // Runs an analysis job for the channel's video (without an id: its latest VOD) on the
  // calling thread and answers its result; nothing when the registry has no Helix client
  // (it then sets itself up anew). The registry must stay alive meanwhile. Never throws.
  std::optional<analysis::JobResult> clipVideo(ChannelId channel_id,
                                               const std::optional<std::string>& id);
  // Runs the analysis of a chat file for the channel on the calling thread, as a job of the
  // registry (progress, cancel and the job result as for a VOD), and answers its result: a
  // 404 failure for a channel the registry does not hold. `onEntered` is told the video id
  // the job runs under, once its first comments have named it. `video` is what the caller
  // knows of the file's video (a file uploaded for a VOD: its id and start). Never throws.
  analysis::JobResult analyseFile(ChannelId channel_id, const std::filesystem::path& file,
                                  const std::string& name,
                                  const std::function<void(const std::string&)>& onEntered,
                                  const chatfile::KnownVideo& video = {});
  // What Twitch's listing tells of the channel's video, for a chat file uploaded as that
  // video: its id, and its start when Twitch lists it (a VOD whose chat replay is refused is
  // still listed). Never throws.
  chatfile::KnownVideo knownVideo(ChannelId channel_id, const std::string& video_id) const;
  // Tells the job requested for the video to stop; throws std::out_of_range when there is
  // none (a job that has ended stays findable until a later request replaces it).
  void cancelVideo(ChannelId channel_id, const std::string& video_id);
  // The progress of the job that runs for the video, or nothing.
  std::optional<analysis::JobProgress> getVideoProgress(ChannelId channel_id,
                                                        const std::string& video_id) const;

  // Whether the video is in the channel's processing set.
  bool isProcessing(ChannelId channel_id, std::string_view video_id) const override;
  // The processing sets and job maps of the running analysis jobs.
  analysis::JobBookkeeping& jobs() { return _jobs; }
  const analysis::JobBookkeeping& jobs() const { return _jobs; }

  // Summaries of the videos whose analysis runs, channel by channel in the order their
  // processing sets began. A channel that is no longer registered, or whose listing fails,
  // adds nothing.
  std::vector<VideoSummary> getProcessingVideos() const;

  const results::ResultsStore& resultsStore() const override { return _resultsStore; }

 private:
  std::optional<analysis::JobResult> runJob(ChannelId channel_id,
                                            const std::optional<std::string>& id);

  void requestToken(const apiclient::http::Timeouts& limits, bool setsOauthConfigured);
  void loadSection(const config::IniSection& section);

  const DavuDovOptions _options;
  const apiclient::oauth::TokenClient _tokens;
  mutable std::mutex _mutex;
  common::OrderedEntries<ChannelId, std::shared_ptr<Channel>> _channels;
  HelixClient _helix;
  bool oauthConfigured = false;
  bool hasChannels = false;
  common::OrderedEntries<ChannelId, ChannelInfo> _channelInfo;
  std::optional<std::string> _accessToken;
  analysis::JobBookkeeping _jobs;
  const results::ResultsStore _resultsStore;
};

}  // namespace velorin::models
