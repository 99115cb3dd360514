#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/registry_commands.h"
#include "results/results_store.h"

namespace velorin::app {

// The ids of the channel's analysed videos (display name, trimmed), as numbers; an empty
// list, after a console line, when the channel has no folder or it cannot be listed.
boost::json::array getUserVideos(const results::ResultsStore& store,
                                 const std::string& channel_name);

// Deletes the results of one video: a record with "success" or "error".
boost::json::object removeVideo(const results::ResultsStore& store, const std::string& channel_name,
                                const std::string& video_id);

// The chat's activity over one video (display name and video id, trimmed), or null when
// there is none or a name is not a plain path component.
boost::json::value getVideoActivity(const results::ResultsStore& store,
                                    const std::string& channel_name, const std::string& video_id);

// The stored ranges of one video per category of the registered channel, or a record with
// "error". Throws std::runtime_error before initDavuDov.
boost::json::object getVideoResults(const Bot& bot, std::optional<std::int64_t> channel_id,
                                    const std::optional<std::string>& video_id);

// The answer of getVideoResults once the channel is known: a record mapping each of the
// category types to its ranges (an empty record when it has no results file), or a record
// with "error".
boost::json::object videoResults(const results::ResultsStore& store, std::string_view channelName,
                                 std::string_view videoId, const std::vector<std::string>& types);

}  // namespace velorin::app
