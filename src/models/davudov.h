#pragma once

#include <boost/json/fwd.hpp>
#include <boost/json/value_from.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apiclient/http/request.h"
#include "config/channel_list_file.h"
#include "config/services_settings.h"
#include "config/settings_file.h"
#include "models/channel.h"

namespace velorin::models {

// What the pages list of a channel: display name, id, description, profile image address;
// crosses as a JSON array of these four.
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

void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const ChannelInfo& info);
void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const SearchRecord& record);

// Where the registry finds its files and the outside services.
struct DavuDovOptions {
  config::ServiceAddresses services;
  std::filesystem::path settingsFile{config::kSettingsFile};
  std::filesystem::path channelListFile{config::kChannelListFile};
};

// The clip bot registry: the app access token and the Helix client built on it, and the
// registered channels with their info arrays.
//
// One lock guards the channel maps, the Helix client, the access token and the two flags;
// it is never held during a network call: a token request builds the new client outside
// it and swaps it in under it, registration fetches the emote catalogue before taking it.
class DavuDov : public ChannelOwner {
 public:
  // Restarts of one section of the channel list file after a 401 during the start-up load.
  static constexpr int kSectionRestartsAfter401 = 2;
  // Attempts of a channel search (each may set the Helix client up anew).
  static constexpr int kSearchAttempts = 3;
  // Time limit of refreshToken's request, for connecting and for each wait for data.
  static constexpr std::chrono::seconds kRefreshTokenLimit{2};

  explicit DavuDov(DavuDovOptions options = {});

  HelixClient getHelix() const override;
  bool isOauthConfigured() const;
  bool getHasChannels() const;
  // Whether the token was obtained and the channel list file loaded.
  bool validBot() const;

  // Token request without a time limit of its own; on success also sets oauthConfigured.
  // Throws config::IniError when the settings file lacks the credentials and passes a
  // connection failure or a malformed answer through; other failures are printed.
  void setupConfig();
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

 private:
  void requestToken(const apiclient::http::Timeouts& limits, bool setsOauthConfigured);
  void loadSection(const config::IniSection& section);

  const DavuDovOptions _options;
  const std::string _oauthURL;
  mutable std::mutex _mutex;
  std::vector<std::pair<ChannelId, std::shared_ptr<Channel>>> _channels;
  HelixClient _helix;
  bool oauthConfigured = false;
  bool hasChannels = false;
  std::vector<std::pair<ChannelId, ChannelInfo>> _channelInfo;
  std::optional<std::string> _accessToken;
};

}  // namespace velorin::models
