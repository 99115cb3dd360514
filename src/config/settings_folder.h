#pragma once

#include <filesystem>

#include "common/folders.h"
#include "config/ini.h"

namespace velorin::config {

// The files of the settings folder of `folders` (by default the program's).
// The Twitch application's credentials.
std::filesystem::path settingsFile(const common::Folders& folders = common::folders());
// The channels and their emote categories.
std::filesystem::path channelListFile(const common::Folders& folders = common::folders());
// The services' addresses and the program's own settings.
std::filesystem::path servicesSettingsFile(const common::Folders& folders = common::folders());
// The channels whose live chat is recorded.
std::filesystem::path liveListFile(const common::Folders& folders = common::folders());
// The address the pages were served at last, and the lock of the program that serves them.
std::filesystem::path instanceFile(const common::Folders& folders = common::folders());

// Replaces a settings file whole and atomically with `ini`, so that a failure never leaves
// it truncated; its folder is created first when missing. With `ownerOnly` the new file is
// readable and writable by the user alone from its first byte. Throws std::system_error.
void replaceSettingsFile(const std::filesystem::path& file, const Ini& ini, bool ownerOnly = false);

}  // namespace velorin::config
