#pragma once

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini.h"
#include "config/settings_folder.h"

namespace velorin::config {

// The folder of the channel list file does not exist: the edits that need it stop there.
class NoConfigFolder : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A category's value in the channel list file: its emotes joined by ",", taken unchanged.
std::string joinEmotes(const std::vector<std::string>& emotes);
// The emotes of a category's value, split at every ","; an empty value gives one empty emote.
std::vector<std::string> splitEmotes(std::string_view value);

// The channel list file: one section per channel (its id in decimal), one key per emote
// category whose value is the emotes joined by ",". Values are read raw, so every value
// written reads back unchanged.
//
// Every read-change-write of the file and the start-up load's read hold the one lock of
// the file (lock()), shared by all instances in the process, so that two edits never
// interleave.
class ChannelListFile {
 public:
  explicit ChannelListFile(std::filesystem::path file = channelListFile())
      : _file(std::move(file)) {}

  const std::filesystem::path& path() const { return _file; }

  [[nodiscard]] std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex()); }
  // The lock for an edit of a file whose folder must exist: throws NoConfigFolder, holding
  // nothing, when it does not.
  [[nodiscard]] std::unique_lock<std::mutex> lockExistingFolder() const;
  // Creates the file's folder when it does not exist.
  void createFolder() const;

  // The whole file; a missing file reads as no sections. Throws IniError for a file that
  // cannot be read.
  Ini read() const { return Ini::readFile(_file); }
  // Replaces the file whole and atomically, so a failure never leaves it truncated.
  void rewrite(const Ini& channels) const { channels.writeFile(_file); }

 private:
  static std::mutex& mutex();
  std::filesystem::path folder() const;

  std::filesystem::path _file;
};

}  // namespace velorin::config
