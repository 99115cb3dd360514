#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/registry_commands.h"
#include "bridge/page_functions.h"

namespace velorin::app {

// Starts the clip request on a background thread of its own, which the program does not
// wait for, and answers at once. That thread runs the registry's job and then calls the
// page function videoHandler with the job result record, or with null when the registry had
// no Helix client. Throws std::runtime_error before initDavuDov.
void clipVideo(const Bot& bot, std::shared_ptr<bridge::PageFunctions> pages,
               std::int64_t channel_id, const std::optional<std::string>& id);

// Asks the job of the video to stop: {"status": 200}, or {"status": 400} when there is none.
boost::json::object cancelVideo(const Bot& bot, std::int64_t channel_id,
                                const std::string& video_id);

// The progress record of the job that runs for the video, or null.
boost::json::value getVideoProgress(const Bot& bot, std::int64_t channel_id,
                                    const std::string& video_id);

}  // namespace velorin::app
