#include "config/channel_list_file.h"

namespace velorin::config {

std::mutex& ChannelListFile::mutex() {
  static std::mutex fileMutex;
  return fileMutex;
}

}  // namespace velorin::config
