#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/job_owner.h"
#include "apiclient/emotes/emote_services.h"
#include "apiclient/helix/helix_owner.h"
#include "apiclient/helix/token_retry.h"
#include "config/services_settings.h"
#include "models/category.h"
#include "models/video_summary.h"
#include "results/results_store.h"

namespace velorin::apiclient::helix {
class Helix;
class Video;
}  // namespace velorin::apiclient::helix

namespace velorin::models {

using apiclient::helix::HelixClient;

// What a channel needs of the registry that owns it: the Helix client and the token behind
// it, the running analyses and the results store.
class ChannelOwner : public virtual apiclient::helix::HelixOwner {
 public:
  // Whether the video is in the processing set of the channel (its analysis runs).
  virtual bool isProcessing(ChannelId channel_id, std::string_view video_id) const = 0;
  // Where the results of analysed videos lie.
  virtual const results::ResultsStore& resultsStore() const = 0;

 protected:
  ~ChannelOwner() = default;
};

// One emote of the catalogue: its code as typed in chat and the address of a small image
// (empty for subscriber emotes).
struct Emote {
  std::string name;
  std::string imageUrl;

  bool operator==(const Emote&) const = default;
};

// The emote catalogue of a channel, one list per emote service.
struct EmoteCatalogue {
  std::vector<Emote> ffEmotes;
  std::vector<Emote> bttvEmotes;
  std::vector<Emote> twitchEmotes;
};

// A channel record: a watched Twitch channel with what Helix reports of the user, its emote
// categories and the emote catalogue that three emote services offer for it.
//
// One lock guards the category map, which command handlers, analysis jobs and the VOD
// listing reach from different threads; no network call is made while it is held. Every
// Helix call takes the owner's current client, so a token renewed by anyone serves all. The emote
// lists are filled by populateEmotes before the channel is registered and only read afterwards.
//
// The owner (the registry) outlives the channel's use: whoever holds a channel also holds
// the registry that made it.
class Channel final : public analysis::AnalysedChannel {
 public:
  // Tries of one emote service's GET that may run out of time before its list stays empty.
  static constexpr int kEmoteFetchTries = 2;
  // Time limit of an emote service's GET, for connecting and for each wait for data.
  static constexpr std::chrono::seconds kEmoteFetchLimit{1};
  // How many of the latest VODs the listing shows.
  static constexpr std::int64_t kLatestVideosCount = 9;

  // Looks the Helix user with the id up with the owner's client (bounded attempts; a 401
  // refreshes the token through the owner). Throws HttpStatusError when the last attempt met an
  // error status, std::runtime_error when there is no Helix client or no such user or the display
  // name cannot name a folder, and passes any other error through.
  Channel(ChannelId id, ChannelOwner& davuDov, const config::ServiceAddresses& addresses = {});
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  ChannelId getId() const override { return _id; }
  const std::string& getName() const override { return _name; }
  // The Helix user's login: every look-up of the user by name goes by it.
  const std::string& getLogin() const override { return _login; }
  const std::string& getDesc() const { return _desc; }
  const std::string& getImg() const { return _img; }

  // Stores the category under its type; prints "Type {} already exists!" and throws
  // std::runtime_error("Category type is a duplicate.") when the type is present.
  void addCategory(std::shared_ptr<Category> category);
  // The same with a new, empty category of that type.
  void addCategory(const std::string& type, ChannelId channelId);
  // Prints "Type {} does not exist!" and throws std::runtime_error("Category type does not
  // exist.") when the type is absent.
  void removeCategory(const std::string& type);
  // A copy of the categories, in plain character order of their types.
  std::vector<std::shared_ptr<Category>> getCategories() const;
  // The same, as an analysis job reads them.
  std::vector<std::shared_ptr<const analysis::EmoteCategory>> getEmoteCategories() const override;
  // The category, or null.
  std::shared_ptr<Category> getCategory(const std::string& type) const;
  // Adds the emotes; throws std::out_of_range with the type as its message when absent.
  void addEmotesToCategory(const std::string& type, const std::vector<std::string>& emotes);
  // Replaces the category's emotes with these; prints "Invalid category specified" when the
  // type is absent.
  void replaceCategoryEmotes(const std::string& type, const std::vector<std::string>& emotes);

  // Fetches the emote lists of BetterTTV, the subscriber-emote service and FrankerFaceZ,
  // one after the other. A service that answers another status or keeps running out of
  // time leaves its list empty; an unreachable service or an answer that is not the
  // expected JSON ends the operation with its error.
  void populateEmotes();
  // The catalogue, each list sorted by the lower-cased name (stable).
  EmoteCatalogue getEmotes() const;

  // Summaries of the channel's latest VODs (no ids) or of the videos with the given ids,
  // in the order of the ids that were found, through the owner's current Helix client. A
  // 401 answer to any request of the listing (a page of the latest VODs too) makes it try
  // again with the owner's renewed client (bounded); a 400 or an unknown id skips that id;
  // any other error status, the attempts used up, or no Twitch user with the channel's name
  // answer the listing error, never a list cut short. The owner is asked for a new token
  // when it holds no newer client than the one that met the 401. Throws
  // std::invalid_argument for a creation time in another form.
  VideoListing getVideos(const std::vector<std::string>& videos = {});
  // The channel's video with this id as Twitch lists it, or null when Twitch does not list
  // it or cannot be asked (the same retries as the listing).
  std::shared_ptr<const apiclient::helix::Video> listedVideo(const std::string& id);

 private:
  void lookUpUser();
  VideoListing listLatestVideos();
  VideoListing latestVideosWith(const apiclient::helix::Helix& helix) const;
  VideoListing listGivenVideos(const std::vector<std::string>& ids);
  // The video, null for an id that Twitch does not know or refuses (400), or nothing when
  // the listing has to fail.
  std::optional<std::shared_ptr<const apiclient::helix::Video>> lookUpGivenVideo(
      const std::string& id);
  // After a 401 the listing takes the owner's renewed client.
  static apiclient::helix::TokenRetryPolicy listingPolicy();
  VideoSummary summaryOf(const apiclient::helix::Video& video) const;

  const ChannelId _id;
  std::map<std::string, std::shared_ptr<Category>> _categories;
  std::vector<Emote> _ffEmotes;
  std::vector<Emote> _bttvEmotes;
  std::vector<Emote> _twitchEmotes;
  const apiclient::emotes::EmoteServices _emoteServices;
  ChannelOwner& _davuDov;
  std::string _name;
  std::string _login;
  std::string _desc;
  std::string _img;
  mutable std::mutex _mutex;
};

}  // namespace velorin::models
