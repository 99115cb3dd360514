/*
 * Converts emote lists to the comma-joined values of the channel list file and back, and supplies
 * the process-wide lock and the folder checks that edits of that file start with.
 */
#include "config/channel_list_file.h"

namespace velorin::config {

std::string joinEmotes(const std::vector<std::string>& emotes) {
  std::string value;
  for (const auto& emote : emotes) {
    if (&emote != &emotes.front()) value += ',';
    value += emote;
  }
  return value;
}

std::vector<std::string> splitEmotes(std::string_view value) {
  std::vector<std::string> emotes;
  for (std::size_t start = 0;;) {
    const auto comma = value.find(',', start);
    // For the last piece comma is npos, and npos - start still reaches past the text, so substr
    // stops at its end.
    emotes.emplace_back(value.substr(start, comma - start));
    if (comma == std::string_view::npos) return emotes;
    start = comma + 1;
  }
}

std::mutex& ChannelListFile::mutex() {
  static std::mutex fileMutex;
  return fileMutex;
}

std::filesystem::path ChannelListFile::folder() const {
  const auto folder = _file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

std::unique_lock<std::mutex> ChannelListFile::lockExistingFolder() const {
  auto held = lock();
  std::error_code error;
  // A failed check also counts as no folder; the throw releases the lock as held unwinds.
  if (!std::filesystem::is_directory(folder(), error))
    throw NoConfigFolder("no folder " + folder().string());
  return held;
}

void ChannelListFile::createFolder() const {
  std::filesystem::create_directories(folder());
}

}  // namespace velorin::config
