#pragma once

#include <boost/json/object.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/highlight_range.h"
#include "config/services_settings.h"
#include "live/watcher.h"

namespace velorin::live {

// What every watcher of live chat shares, the program's and `velorin record`'s: recordings
// under `data`, the chat server of the settings (a connection silent for longer than the
// server's pings is dead), the wall clock, and the [live] intervals. The caller adds where
// the channels, their categories and the Helix client come from, and what a closed range does.
Watcher::Options watcherOptions(const config::ServicesSettings& settings,
                                std::filesystem::path data);

// A closed range in stream time: seconds from the stream's start. A range that opens
// before the stream (a burst in its first seconds) starts with it.
struct StreamSeconds {
  std::int64_t start = 0;
  std::int64_t end = 0;

  friend bool operator==(const StreamSeconds&, const StreamSeconds&) = default;
};
StreamSeconds streamSeconds(const LiveStream& stream, const common::HighlightRange& range);

// {"channel", "streamId", "category", "start", "end"}: a closed range as the pages are told
// it and `velorin record --json` prints it, in stream time.
boost::json::object rangeRecord(const LiveStream& stream, const std::string& category,
                                const common::HighlightRange& range);

}  // namespace velorin::live
