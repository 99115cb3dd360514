#pragma once

#include <filesystem>
#include <string>

#include "config/settings_file.h"

namespace velorin::app {

// Whether the settings file holds both the client id and the secret of the user's Twitch
// application (empty values count as present). Throws config::IniError for a file that
// cannot be read.
bool checkCredentials(const std::filesystem::path& settingsFile = config::settingsFile());

// Replaces the settings file whole with the two credentials, creating its folder when
// missing; the file is readable and writable by the user alone. Prints nothing.
void enterCredentials(const std::string& client_id, const std::string& client_secret,
                      const std::filesystem::path& settingsFile = config::settingsFile());

}  // namespace velorin::app
