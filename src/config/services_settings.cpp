/*
 * Reads the settings file into a ServicesSettings and refuses values outside the allowed ranges.
 * Each known section has a list of rules, and each rule ties a key to a function that parses the
 * value and stores it. applySection finds the rule for each key in the file: unknown names only
 * cause a warning, while a refused value ends the reading with a SettingsError. The one condition
 * that spans two keys is tested after all sections are applied. Settings whose keys are absent
 * keep the values that ServicesSettings starts with.
 */
#include "config/services_settings.h"

#include "common/console.h"
#include "config/ini.h"

#include <boost/asio/ip/address.hpp>

#include <array>
#include <charconv>
#include <functional>
#include <optional>

namespace velorin::config {
namespace {

// Used in both directions: the "window" rule looks up a mode by name, and windowModeName looks up
// a name by mode.
constexpr std::array<std::pair<WindowMode, std::string_view>, 5> kWindowModes{{
    {WindowMode::Auto, "auto"},
    {WindowMode::Chrome, "chrome"},
    {WindowMode::Edge, "edge"},
    {WindowMode::Default, "default"},
    {WindowMode::None, "none"},
}};

// One key of the file: how to check its value and where to store it. The check answers
// nothing when the value is not allowed.
struct KeyRule {
  // Must be in lower case, because it is compared exactly with keys that the INI layer has folded.
  // The view owns no text; the rules here all point at string literals.
  std::string_view key;
  std::string_view allowed;
  // Stores the parsed value and answers true, or answers false and leaves the settings untouched.
  std::function<bool(std::string_view value, ServicesSettings& settings)> apply;
};

// The bytes are read as unsigned so that those from 0x80 up, as in UTF-8 text, pass; as negative
// chars they would compare below the space.
bool hasNoSpaceOrControl(std::string_view text) {
  for (const unsigned char c : text)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

// The result ends in exactly one slash, whether the value had none or several: an ending of "host"
// or "host//" becomes "host/".
std::optional<std::string> baseAddress(std::string_view value) {
  std::string_view rest;
  if (value.starts_with("http://"))
    rest = value.substr(7);
  else if (value.starts_with("https://"))
    rest = value.substr(8);
  else
    return std::nullopt;
  // Requiring a character other than a slash right after the scheme also makes the loop below stop
  // before it reaches the scheme's own slashes.
  if (rest.empty() || rest.front() == '/' || !hasNoSpaceOrControl(value)) return std::nullopt;
  std::string address(value);
  while (address.ends_with('/'))
    address.pop_back();
  return address + '/';
}

std::optional<std::uint16_t> portNumber(std::string_view value, bool zeroAllowed) {
  unsigned port = 0;
  // from_chars stops at the first character that is not a digit without reporting an error, so the
  // end test is what refuses "80x". Parsing into the wider type lets 65536 fail the range test
  // instead of wrapping to 0.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (error != std::errc() || end != value.data() + value.size() || port > 65535)
    return std::nullopt;
  if (port == 0 && !zeroAllowed) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

// Only a literal IP address can pass. Names are not resolved, so "localhost" answers false.
bool isLoopbackAddress(std::string_view value) {
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address(value, error);
  return !error && address.is_loopback();
}

// The member pointer lets one function body serve every address key. The lambda copies it, so the
// rule stays usable after this call returns.
KeyRule addressRule(std::string_view key, std::string ServiceAddresses::*field) {
  return {key, "an http:// or https:// address", [field](std::string_view value, auto& settings) {
            auto address = baseAddress(value);
            if (address) settings.services.*field = std::move(*address);
            return address.has_value();
          }};
}

std::vector<KeyRule> servicesRules() {
  return {
      addressRule("oauth_url", &ServiceAddresses::oauthUrl),
      addressRule("helix_url", &ServiceAddresses::helixUrl),
      addressRule("v5_url", &ServiceAddresses::v5Url),
      addressRule("tmi_url", &ServiceAddresses::tmiUrl),
      addressRule("bttv_api_url", &ServiceAddresses::bttvApiUrl),
      addressRule("bttv_cdn_url", &ServiceAddresses::bttvCdnUrl),
      addressRule("sub_emotes_url", &ServiceAddresses::subEmotesUrl),
      addressRule("ffz_api_url", &ServiceAddresses::ffzApiUrl),
      addressRule("twitch_emote_cdn_url", &ServiceAddresses::twitchEmoteCdnUrl),
      {"chat_host", "a host name or address",
       [](std::string_view value, auto& settings) {
         // Only the form is checked here; whether the host is a loopback address matters together
         // with chat_tls and is tested in readServicesSettings.
         if (value.empty() || !hasNoSpaceOrControl(value)) return false;
         settings.services.chatHost = std::string(value);
         return true;
       }},
      {"chat_port", "a port number from 1 to 65535",
       [](std::string_view value, auto& settings) {
         const auto port = portNumber(value, false);
         if (port) settings.services.chatPort = *port;
         return port.has_value();
       }},
      {"chat_tls", "true, or false for a chat server on a loopback address",
       [](std::string_view value, auto& settings) {
         // Just these two spellings are accepted, and "True" is refused. The loopback condition
         // cannot be tested yet, because chat_host may come later in the file.
         if (value != "true" && value != "false") return false;
         settings.services.chatTls = value == "true";
         return true;
       }},
  };
}

// The limit `largest` counts in the key's own unit, and `unit` is that unit's length in seconds.
// For vod_search_minutes a value of 90 passes the limit of 1440 and is stored as 90 * 60 = 5400
// seconds.
KeyRule secondsRule(std::string_view key, std::string_view allowed, std::int64_t largest,
                    std::int64_t unit, std::chrono::seconds LiveSettings::*field) {
  return {key, allowed, [=](std::string_view value, auto& settings) {
            std::int64_t count = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), count);
            // The range test comes before the multiplication, which keeps the product small: at
            // most 1440 * 60 = 86400 with the rules below.
            if (error != std::errc() || end != value.data() + value.size() || count < 1 ||
                count > largest)
              return false;
            settings.live.*field = std::chrono::seconds(count * unit);
            return true;
          }};
}

std::vector<KeyRule> liveRules() {
  return {
      secondsRule("poll_seconds", "a whole number of seconds from 1 to 3600", 3600, 1,
                  &LiveSettings::pollInterval),
      secondsRule("vod_check_seconds", "a whole number of seconds from 1 to 3600", 3600, 1,
                  &LiveSettings::vodCheckInterval),
      secondsRule("vod_search_minutes", "a whole number of minutes from 1 to 1440", 1440, 60,
                  &LiveSettings::vodSearchTime),
  };
}

std::vector<KeyRule> uiRules() {
  return {
      {"host", "a loopback address such as 127.0.0.1 or ::1",
       [](std::string_view value, auto& settings) {
         if (!isLoopbackAddress(value)) return false;
         settings.ui.host = std::string(value);
         return true;
       }},
      {"port", "a port number from 0 to 65535 (0: any free port)",
       [](std::string_view value, auto& settings) {
         // Unlike chat_port, 0 is accepted here and stands for any free port.
         const auto port = portNumber(value, true);
         if (port) settings.ui.port = *port;
         return port.has_value();
       }},
      {"upload_limit_mb", "a whole number of megabytes from 1 to 1048576",
       [](std::string_view value, auto& settings) {
         std::uint64_t megabytes = 0;
         const auto [end, error] =
             std::from_chars(value.data(), value.data() + value.size(), megabytes);
         if (error != std::errc() || end != value.data() + value.size() || megabytes == 0 ||
             megabytes > UiSettings::kLargestUploadLimitMb)
           return false;
         // The setting is held in bytes, so 5 becomes 5242880. The limit was tested on the
         // megabyte count, before this multiplication.
         settings.ui.uploadLimit = megabytes * 1024 * 1024;
         return true;
       }},
      {"window", "auto, chrome, edge, default or none",
       [](std::string_view value, auto& settings) {
         for (const auto& [mode, name] : kWindowModes) {
           if (value == name) {
             settings.ui.window = mode;
             return true;
           }
         }
         return false;
       }},
  };
}

std::vector<KeyRule> sandboxRules() {
  return {
      {"live_speed", "a whole number from 1 to 600",
       [](std::string_view value, auto& settings) {
         int speed = 0;
         // A minus sign is accepted by from_chars for a signed type, so "-5" parses and is refused
         // by the lower bound instead.
         const auto [end, error] =
             std::from_chars(value.data(), value.data() + value.size(), speed);
         if (error != std::errc() || end != value.data() + value.size() || speed < 1 ||
             speed > SandboxSettings::kFastestLiveSpeed)
           return false;
         settings.sandbox.liveSpeed = speed;
         return true;
       }},
  };
}

// Keys are applied in file order, up to the first refused value. Earlier keys are stored by then,
// but readServicesSettings lets the exception pass and so returns no half-filled settings.
void applySection(const IniSection& section, const std::vector<KeyRule>& rules,
                  const std::string& file, ServicesSettings& settings) {
  for (const auto& entry : section.keys) {
    const std::string& key = entry.first;
    const std::string& value = entry.second;
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const KeyRule& candidate) { return candidate.key == key; });
    if (rule == rules.end()) {
      common::printLine("Warning: {}: unknown key \"{}\" in section [{}] is ignored", file, key,
                        section.name);
    } else if (!rule->apply(value, settings)) {
      throw SettingsError(fmt::format("{}: [{}] {} = \"{}\" is not valid; allowed: {}", file,
                                      section.name, key, value, rule->allowed));
    }
  }
}

}  // namespace

std::string_view windowModeName(WindowMode mode) {
  for (const auto& [candidate, name] : kWindowModes)
    if (candidate == mode) return name;
  // Reached only for a mode that the table does not list.
  return "auto";
}

ServicesSettings readServicesSettings(const std::filesystem::path& file) {
  const std::string fileName = file.string();
  Ini ini;
  try {
    ini = Ini::readFile(file);
  } catch (const IniError& error) {
    // Rethrown as the type used for refused values, so a caller handles one exception for both. A
    // missing file does not come here: it reads as no sections and leaves the initial settings.
    throw SettingsError(error.what());
  }
  ServicesSettings settings;
  for (const IniSection& section : ini.sections()) {
    if (section.name == "services") {
      applySection(section, servicesRules(), fileName, settings);
    } else if (section.name == "ui") {
      applySection(section, uiRules(), fileName, settings);
    } else if (section.name == "sandbox") {
      applySection(section, sandboxRules(), fileName, settings);
    } else if (section.name == "live") {
      applySection(section, liveRules(), fileName, settings);
    } else {
      common::printLine("Warning: {}: unknown section [{}] is ignored", fileName, section.name);
    }
  }
  // Tested after the loop so that the order of the keys does not matter, and so that a chat_host
  // absent from the file is covered too. Turning TLS off with "localhost" is refused, since only a
  // literal loopback address passes.
  if (!settings.services.chatTls && !isLoopbackAddress(settings.services.chatHost))
    throw SettingsError(fmt::format(
        "{}: [services] chat_tls = \"false\" is not valid with chat_host = \"{}\"; allowed: "
        "false only with a loopback address such as 127.0.0.1",
        fileName, settings.services.chatHost));
  return settings;
}

}  // namespace velorin::config
