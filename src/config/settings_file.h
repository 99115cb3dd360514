#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "config/settings_folder.h"

namespace velorin::config {

// The Twitch application credentials that the settings file holds.
struct Credentials {
  std::string clientId;
  std::string secret;
};

// Whether the settings file holds both keys of section [settings] (empty values count as
// present). A missing file holds none; a file that cannot be read throws IniError.
bool hasCredentials(const std::filesystem::path& file = settingsFile());

// Reads the credentials anew. Throws IniError when the file cannot be read or lacks the
// section or one of the keys. The error never holds a value of the file.
Credentials readCredentials(const std::filesystem::path& file = settingsFile());

// Replaces the settings file whole with section [settings] holding only the two keys, in
// this order; its folder is created when missing. The file is readable and writable by the
// user alone from its first byte, also when an earlier file had another mode. Throws
// std::system_error (file system) or IniError (a value the file cannot hold).
void writeCredentials(const Credentials& credentials,
                      const std::filesystem::path& file = settingsFile());

}  // namespace velorin::config
