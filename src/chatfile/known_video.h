#pragma once

#include <optional>
#include <string>

#include "common/highlight_range.h"

namespace velorin::chatfile {

// What the caller knows of the video that a chat file belongs to (say, the VOD that a file
// was uploaded for), for what the file itself does not tell.
struct KnownVideo {
  // The video's id: a file that names another video fails.
  std::optional<std::string> id;
  // When the video began (UTC). Messages that the file times only from the video's start
  // are placed after it; without any start their offsets are used alone.
  std::optional<common::LocalTime> start;
  // The video's title and creation time (a Twitch time text), shown with its results when
  // the file names neither (a recording, a log, a file without its video object).
  std::optional<std::string> title;
  std::optional<std::string> createdAt;
};

}  // namespace velorin::chatfile
