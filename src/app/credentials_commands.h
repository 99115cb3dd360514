#pragma once

#include <filesystem>
#include <string_view>

namespace velorin::app {

inline constexpr std::string_view kSettingsFile = "config/config.ini";

// Whether the settings file holds both the client id and the secret of the user's Twitch
// application (empty values count as present). Throws config::IniError for a file that
// cannot be read.
bool checkCredentials(const std::filesystem::path& settingsFile = kSettingsFile);

}  // namespace velorin::app
