#pragma once

#include <cstdint>

namespace velorin::common {

// A Twitch channel id: the channel's Twitch user id. Its decimal text names the channel's
// section in the channel list file.
using ChannelId = std::int64_t;

}  // namespace velorin::common
