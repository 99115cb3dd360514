#include "config/channel_list_file.h"

namespace velorin::config {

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
  if (!std::filesystem::is_directory(folder(), error))
    throw NoConfigFolder("no folder " + folder().string());
  return held;
}

void ChannelListFile::createFolder() const {
  std::filesystem::create_directories(folder());
}

}  // namespace velorin::config
