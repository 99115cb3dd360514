#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chatfile/chat_file_error.h"

namespace velorin::chatfile {

// What a chat file says about its video and its channel; each item is absent when the file
// does not say it. Complete once the reader has reached the end of the file.
struct ChatFileFacts {
  // From the "video" object.
  std::optional<std::string> videoId;
  std::optional<std::string> title;
  std::optional<std::string> createdAt;
  std::optional<std::int64_t> length;   // seconds
  std::optional<TextPosition> videoAt;  // where the "video" object begins
  // From the "streamer" object, else from the channel that the "video" object names.
  std::optional<std::string> streamerName;
  std::optional<std::int64_t> streamerId;
  // From the comments: the first one's content_id and channel_id, and the time and offset
  // of the first comment, which place the video's start when the file does not give it.
  std::optional<std::string> contentId;
  std::optional<std::int64_t> channelId;
  std::optional<std::string> firstCreatedAt;
  double firstOffset = 0;
  double lastOffset = 0;     // of the latest comment read
  double largestOffset = 0;  // of all comments read
};

}  // namespace velorin::chatfile
