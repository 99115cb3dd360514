#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/job_result.h"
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

// The analyses that failed since the program started, oldest first: for each {"id",
// "channelId", "channel" (display name), "title", "time" (UTC, RFC 3339), "status", "msg",
// "kind" (as the job result's "failure"), "reason" (in words), "retry" (whether analysing
// again may help), "file" for a chat file's analysis, and "solved" once a later analysis of
// the same VOD succeeded: {"time", and "file" when it read a chat file}}.
boost::json::array getFailedVideos(const Bot& bot);

}  // namespace velorin::app

namespace velorin::analysis {

// The job commands' answers, as boost::json::value_from builds them from the records:
// - job result record (videoHandler, after clipVideo or an upload): {"status", "msg"},
//   then "id" and "channelId" when the result has them, and a failure's "failure": {"kind"
//   ("replay-refused", "video-gone", "temporary" or "other"), "id", "channelId", "title"};
// - progress record (getVideoProgress): {"id", "channelId", "comments", "offset",
//   "duration"}, then "bytesRead" and "size" for a job that reads a chat file.
void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const JobResult& result);
void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const JobProgress& progress);

}  // namespace velorin::analysis
