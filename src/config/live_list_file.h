#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings_folder.h"

namespace velorin::config {

// One watched channel: its Twitch user id (decimal) and login.
struct WatchedEntry {
  std::string channelId;
  std::string login;

  bool operator==(const WatchedEntry&) const = default;
};

// The watch list file: section [watch] with one key per channel, its id, whose value is
// the channel's login. Each change is a read-change-write of the whole file under the one
// lock of the file (shared by all instances in the process), and the file is replaced
// atomically, so a failure never leaves it truncated.
class LiveListFile {
 public:
  static constexpr std::string_view kSection = "watch";

  explicit LiveListFile(std::filesystem::path file = liveListFile()) : _file(std::move(file)) {}

  const std::filesystem::path& path() const { return _file; }

  // The watched channels in file order; a missing file holds none. Throws IniError for a
  // file that cannot be read.
  std::vector<WatchedEntry> read() const;
  // Adds the channel (or renames its login) or removes it; answers whether the file changed.
  // Creates the file's folder when missing. Throws IniError or std::system_error.
  bool set(const WatchedEntry& entry, bool watched) const;

 private:
  static std::mutex& mutex();

  std::filesystem::path _file;
};

}  // namespace velorin::config
