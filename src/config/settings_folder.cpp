/*
 * Builds the paths of the settings files by appending a fixed name to the config folder given,
 * without looking at the disk, and replaces such a file, creating its folder first.
 */
#include "config/settings_folder.h"

namespace velorin::config {

std::filesystem::path settingsFile(const common::Folders& folders) {
  return folders.config / "config.ini";
}

std::filesystem::path channelListFile(const common::Folders& folders) {
  return folders.config / "channels.ini";
}

std::filesystem::path servicesSettingsFile(const common::Folders& folders) {
  return folders.config / "services.ini";
}

std::filesystem::path liveListFile(const common::Folders& folders) {
  return folders.config / "live.ini";
}

std::filesystem::path instanceFile(const common::Folders& folders) {
  return folders.config / "instance.ini";
}

void replaceSettingsFile(const std::filesystem::path& file, const Ini& ini, bool ownerOnly) {
  // A bare file name has no parent to create; a folder already there is left alone.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  ini.writeFile(file, ownerOnly);
}

}  // namespace velorin::config
