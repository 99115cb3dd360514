/*
 * Fills a watcher's options from the service settings and puts closed ranges into stream time.
 * Both conversions go through one clamped subtraction, so a range gets the same seconds wherever
 * it is shown.
 */
#include "live/watcher_setup.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace velorin::live {

namespace {

// The chat server pings about every 5 minutes; a connection silent for longer is dead.
constexpr std::chrono::minutes kChatPingLimit{6};

std::int64_t secondsInto(const LiveStream& stream, common::LocalTime time) {
  // Integer division drops the milliseconds of the stream's start: with started_ms 5900 the start
  // counts as second 5, so a time of 12 gives 7 and a time of 3 gives 0 instead of -2.
  return std::max<std::int64_t>(0, time.time_since_epoch().count() - stream.started_ms / 1000);
}

}  // namespace

Watcher::Options watcherOptions(const config::ServicesSettings& settings,
                                std::filesystem::path data) {
  Watcher::Options options;
  options.recorder.data = std::move(data);
  options.recorder.server.address = settings.services.chatHost;
  options.recorder.server.port = settings.services.chatPort;
  options.recorder.server.tls = settings.services.chatTls;
  options.recorder.server.ping_limit = kChatPingLimit;
  // Gives milliseconds since the epoch, the unit `secondsInto` assumes for `started_ms`.
  options.recorder.clock = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  options.pollInterval = settings.live.pollInterval;
  options.vodCheckInterval = settings.live.vodCheckInterval;
  options.vodSearchTime = settings.live.vodSearchTime;
  return options;
}

StreamSeconds streamSeconds(const LiveStream& stream, const common::HighlightRange& range) {
  // Each end is clamped separately, so a range wholly before the start becomes 0 to 0.
  return {secondsInto(stream, range.start), secondsInto(stream, range.end)};
}

boost::json::object rangeRecord(const LiveStream& stream, const std::string& category,
                                const common::HighlightRange& range) {
  const auto seconds = streamSeconds(stream, range);
  return {{"channel", stream.display_name},
          {"streamId", stream.stream_id},
          {"category", category},
          {"start", seconds.start},
          {"end", seconds.end}};
}

}  // namespace velorin::live
