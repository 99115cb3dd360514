#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/settings_folder.h"

namespace velorin::config {

// How the UI window is opened: `Auto` picks Chrome, else Edge, else the default browser;
// `None` opens nothing and only prints where the UI is.
enum class WindowMode { Auto, Chrome, Edge, Default, None };

std::string_view windowModeName(WindowMode mode);

// Base addresses of the outside services. Each address ends in exactly one "/", so a
// service's path is appended as it is ("helix_url" + "users").
struct ServiceAddresses {
  std::string oauthUrl = "https://id.twitch.tv/oauth2/";
  std::string helixUrl = "https://api.twitch.tv/helix/";
  std::string v5Url = "https://api.twitch.tv/v5/";
  std::string tmiUrl = "https://tmi.twitch.tv/";
  std::string bttvApiUrl = "https://api.betterttv.net/";
  std::string bttvCdnUrl = "https://cdn.betterttv.net/";
  std::string subEmotesUrl = "https://api.twitchemotes.com/";
  std::string ffzApiUrl = "https://api.frankerfacez.com/";
  std::string twitchEmoteCdnUrl = "https://static-cdn.jtvnw.net/";
  std::string chatHost = "irc.chat.twitch.tv";
  // The chat server's TLS port: the live chat logs in with an OAuth token.
  std::uint16_t chatPort = 6697;
  // False: plain TCP, allowed only when `chatHost` is a loopback address (a chat server
  // simulated on this computer).
  bool chatTls = true;
};

// Where the UI is served and how its window opens.
struct UiSettings {
  std::string host = "127.0.0.1";  // always a loopback address
  std::uint16_t port = 0;          // 0: any free port
  WindowMode window = WindowMode::Auto;
  // The largest chat file the pages may upload for analysis, in bytes.
  std::uint64_t uploadLimit = kDefaultUploadLimitMb * 1024 * 1024;

  static constexpr std::uint64_t kDefaultUploadLimitMb = 2048;
  static constexpr std::uint64_t kLargestUploadLimitMb = 1024 * 1024;
};

// How the sandbox runs (`velorin --sandbox` only).
struct SandboxSettings {
  // Its live stream runs this many times faster than the clock: tests see it end soon.
  int liveSpeed = 1;

  static constexpr int kFastestLiveSpeed = 600;
};

// How the live chat recordings follow their channels.
struct LiveSettings {
  // How often Helix is asked which watched channels are live.
  std::chrono::seconds pollInterval{60};
  // After a stream has ended: how often, and for how long, its VOD is looked for.
  std::chrono::seconds vodCheckInterval{60};
  std::chrono::seconds vodSearchTime{std::chrono::minutes(60)};
};

// The content of config/services.ini ([services], [ui], [live] and [sandbox]); every key is
// optional and an absent file gives the defaults above.
struct ServicesSettings {
  ServiceAddresses services;
  UiSettings ui;
  LiveSettings live;
  SandboxSettings sandbox;
};

// A value in the settings file that is not allowed; the message names the file, the key
// and what is allowed.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the settings file. Unknown sections and keys are reported with a warning line and
// otherwise ignored; an unreadable file or an invalid value throws SettingsError.
ServicesSettings readServicesSettings(const std::filesystem::path& file = servicesSettingsFile());

}  // namespace velorin::config
