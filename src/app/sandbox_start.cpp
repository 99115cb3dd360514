#include "app/sandbox_start.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/application.h"
#include "common/console.h"
#include "config/channel_list_file.h"
#include "config/ini.h"
#include "config/live_list_file.h"
#include "config/settings_file.h"

namespace velorin::app {
namespace {

constexpr std::string_view kServicesSection = "services";
constexpr std::string_view kUiSection = "ui";
constexpr std::string_view kSandboxSection = "sandbox";
constexpr std::string_view kLiveSection = "live";
// The program's pauses between asking Twitch, in seconds of the clock, at speed 1.
constexpr int kLivePollSeconds = 60;

void writeServicesFile(const std::filesystem::path& file, const config::ServiceAddresses& addresses,
                       const config::UiSettings& ui, const config::SandboxSettings& sandbox) {
  config::Ini ini;
  ini.addSection(kServicesSection);
  const std::pair<std::string_view, const std::string*> urls[] = {
      {"oauth_url", &addresses.oauthUrl},
      {"helix_url", &addresses.helixUrl},
      {"v5_url", &addresses.v5Url},
      {"tmi_url", &addresses.tmiUrl},
      {"bttv_api_url", &addresses.bttvApiUrl},
      {"bttv_cdn_url", &addresses.bttvCdnUrl},
      {"sub_emotes_url", &addresses.subEmotesUrl},
      {"ffz_api_url", &addresses.ffzApiUrl},
      {"twitch_emote_cdn_url", &addresses.twitchEmoteCdnUrl},
  };
  for (const auto& [key, value] : urls)
    ini.set(kServicesSection, key, *value);
  ini.set(kServicesSection, "chat_host", addresses.chatHost);
  ini.set(kServicesSection, "chat_port", std::to_string(addresses.chatPort));
  // The simulated chat server takes plain TCP, on loopback only.
  ini.set(kServicesSection, "chat_tls", "false");
  ini.addSection(kUiSection);
  ini.set(kUiSection, "host", ui.host);
  ini.set(kUiSection, "port", std::to_string(ui.port));
  ini.set(kUiSection, "window", config::windowModeName(ui.window));
  ini.addSection(kSandboxSection);
  ini.set(kSandboxSection, "live_speed", std::to_string(sandbox.liveSpeed));
  if (sandbox.liveSpeed > 1) {
    // The program asks Twitch as much more often as the live stream runs faster.
    const std::string pause = std::to_string(std::max(1, kLivePollSeconds / sandbox.liveSpeed));
    ini.addSection(kLiveSection);
    ini.set(kLiveSection, "poll_seconds", pause);
    ini.set(kLiveSection, "vod_check_seconds", pause);
  }
  ini.writeFile(file);
}

// The live channel is watched from the start: its chat is recorded while it is live.
void writeWatchList(const std::filesystem::path& file, const sandbox::World& world) {
  constexpr std::string_view kWatchSection = config::LiveListFile::kSection;
  config::Ini ini;
  ini.addSection(kWatchSection);
  const sandbox::WorldChannel& live = world.preloadedChannel();
  ini.set(kWatchSection, std::to_string(live.id), live.login);
  ini.writeFile(file);
}

// Gives true when it wrote the list: the folder had none.
bool writePreloadedChannelList(const std::filesystem::path& file, const sandbox::World& world) {
  if (std::filesystem::exists(file)) return false;
  config::Ini ini;
  const std::string section = std::to_string(world.preloadedChannel().id);
  ini.addSection(section);
  for (const auto& [type, emotes] : world.preloadedCategories())
    ini.set(section, type, config::joinEmotes(emotes));
  ini.writeFile(file);
  return true;
}

}  // namespace

bool prepareSandboxFolder(const std::filesystem::path& folder,
                          const sandbox::SimulatedTwitch& twitch,
                          const config::ServicesSettings& own) {
  const common::Folders folders = common::homeFolders(folder);
  std::filesystem::create_directories(folders.config);
  const sandbox::World& world = twitch.world();
  config::writeCredentials({world.clientId, world.secret}, config::settingsFile(folders));
  writeServicesFile(config::servicesSettingsFile(folders), twitch.addresses(), own.ui, own.sandbox);
  const bool firstStart = writePreloadedChannelList(config::channelListFile(folders), world);
  if (firstStart) writeWatchList(config::liveListFile(folders), world);
  return firstStart;
}

bridge::PageValues sandboxPageValues(const sandbox::World& world, bool firstStart) {
  bridge::PageValues values{{std::string(kSandboxBadgeValue), std::string(kSandboxBadge)}};
  if (!firstStart) return values;
  const sandbox::WorldChannel& preloaded = world.preloadedChannel();
  std::vector<std::string> others;
  for (const auto& channel : world.channels)
    if (channel.id != preloaded.id) others.push_back(channel.displayName);
  values["welcome"] = "first start";
  values["welcomeChannel"] = preloaded.displayName;
  values["welcomeOthers"] = fmt::format("{}", fmt::join(others, " and "));
  values["welcomeVideo"] = preloaded.videos.front().title;
  // The preloaded channel is also the live one, watched from the first start.
  values["welcomeLive"] = preloaded.displayName;
  values["welcomeLiveId"] = std::to_string(preloaded.id);
  return values;
}

int runSandbox() {
  try {
    // The user's own [ui] settings apply; the services are the simulated ones.
    const config::ServicesSettings own = config::readServicesSettings();
    // Serves until the process ends: the program ends with std::_Exit. The preloaded
    // channel is live from now on, for about five minutes of its time.
    static sandbox::SimulatedTwitch twitch(sandbox::makeWorld(),
                                           sandbox::LiveOptions{own.sandbox.liveSpeed, 0});
    const std::filesystem::path folder = common::folders().sandbox;
    const bool firstStart = prepareSandboxFolder(folder, twitch, own);
    common::useFolders(common::homeFolders(folder));
    common::printLine("{} (settings and results are kept in {}/)", kSandboxBadge, folder.string());
    Application application(config::readServicesSettings(),
                            sandboxPageValues(twitch.world(), firstStart));
    return application.run();
  } catch (const config::SettingsError& error) {
    common::printLine("{}", error.what());
  } catch (const std::exception& error) {
    common::printLine("Cannot start the sandbox: {}", error.what());
  }
  return EXIT_FAILURE;
}

}  // namespace velorin::app
