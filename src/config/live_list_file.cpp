/*
 * Loads the watched channels from one INI section and adds, renames or removes a single channel,
 * reading the file again under the shared lock so that each change builds on the latest contents.
 */
#include "config/live_list_file.h"

#include "config/ini.h"

namespace velorin::config {

std::mutex& LiveListFile::mutex() {
  static std::mutex fileMutex;
  return fileMutex;
}

std::vector<WatchedEntry> LiveListFile::read() const {
  const std::lock_guard lock(mutex());
  const Ini ini = Ini::readFile(_file);
  std::vector<WatchedEntry> entries;
  if (const auto* section = ini.findSection(kSection)) {
    for (const auto& [id, login] : section->keys)
      entries.push_back({id, login});
  }
  return entries;
}

bool LiveListFile::set(const WatchedEntry& entry, bool watched) const {
  const std::lock_guard lock(mutex());
  Ini ini = Ini::readFile(_file);
  const auto present = ini.get(kSection, entry.channelId);
  if (watched) {
    // An absent channel gives an empty optional, which equals no login, so only an unchanged login
    // skips the write.
    if (present == entry.login) return false;
    if (!ini.hasSection(kSection)) ini.addSection(kSection);
    ini.set(kSection, entry.channelId, entry.login);
  } else {
    if (!present) return false;
    ini.removeKey(kSection, entry.channelId);
  }
  replaceSettingsFile(_file, ini);
  return true;
}

}  // namespace velorin::config
