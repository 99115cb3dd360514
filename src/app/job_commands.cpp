/*
 * Runs and reports the registry's analysis jobs for the pages. clipVideo works on a detached
 * thread and delivers its result through a page function, while the other commands answer their
 * caller directly with JSON. Each command gets the registry through bot.require(), so it throws
 * before a registry is set. The tag_invoke overloads at the end give the job records their JSON
 * keys.
 */
#include "app/job_commands.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <boost/json.hpp>

#include <chrono>
#include <ctime>
#include <thread>

#include "common/console.h"
#include "common/error_messages.h"

namespace velorin::app {

// bot.require() is evaluated in the capture list, thus on the calling thread, so a missing
// registry throws to the caller and no thread starts.
void clipVideo(const Bot& bot, std::shared_ptr<bridge::PageFunctions> pages,
               std::int64_t channel_id, const std::optional<std::string>& id) {
  // The thread holds the registry and the page functions it uses, so it never outlives
  // them; the program ends without waiting for it.
  std::thread([registry = bot.require(), pages = std::move(pages), channel_id, id] {
    try {
      const auto result = registry->clipVideo(channel_id, id);
      pages->call("videoHandler",
                  {result ? boost::json::value_from(*result) : boost::json::value(nullptr)});
    } catch (const std::exception& error) {
      // An exception that left the thread function would end the whole program through
      // std::terminate, so it stops here and is printed.
      common::printLine(common::errorMessageText(error));
    }
  }).detach();
}

boost::json::object cancelVideo(const Bot& bot, std::int64_t channel_id,
                                const std::string& video_id) {
  // Fetched outside the try block, so that a missing registry throws to the caller instead of
  // being answered with status 400.
  const auto registry = bot.require();
  try {
    registry->cancelVideo(channel_id, video_id);
    return {{"status", 200}};
  } catch (const std::exception& error) {
    // Every std::exception from the registry's cancelVideo ends as the same 400; the actual cause
    // goes to the console only.
    common::printLine("Unable to cancel video");
    common::printLine(common::errorMessageText(error));
    return {{"status", 400}};
  }
}

boost::json::value getVideoProgress(const Bot& bot, std::int64_t channel_id,
                                    const std::string& video_id) {
  const auto progress = bot.require()->getVideoProgress(channel_id, video_id);
  return progress ? boost::json::value_from(*progress) : boost::json::value(nullptr);
}

namespace {

// "2026-12-16T22:05:09Z".
std::string utcTimeText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // gmtime_r fills the local variable, where gmtime would share one buffer between threads. The
  // "Z" in the format below is a plain letter and is right only because these fields are UTC.
  gmtime_r(&seconds, &utc);
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", utc);
}

}  // namespace

boost::json::array getFailedVideos(const Bot& bot) {
  boost::json::array failures;
  for (const auto& failed : bot.require()->jobs().failedAnalyses()) {
    const auto& failure = failed.failure;
    boost::json::object record{
        {"id", failure.id},
        {"channelId", failure.channelId},
        {"channel", failed.channelName},
        {"title", failure.title},
        {"time", utcTimeText(failed.time)},
        {"status", failed.status},
        {"msg", failed.msg},
        {"kind", analysis::failureKindName(failure.kind)},
        {"reason", analysis::failureReason(failure.kind, failed.status, failed.msg)},
        {"retry", analysis::retryMayHelp(failure.kind)}};
    // Optional keys are left out when there is nothing to say, not set to null, so a reader has to
    // test whether they are present.
    if (!failed.file.empty()) record["file"] = failed.file;
    // A failure that was solved later is still listed; it only gains this extra object.
    if (failed.solved) {
      boost::json::object solved{{"time", utcTimeText(failed.solved->time)}};
      if (!failed.solved->file.empty()) solved["file"] = failed.solved->file;
      record["solved"] = std::move(solved);
    }
    failures.push_back(std::move(record));
  }
  return failures;
}

}  // namespace velorin::app

namespace velorin::analysis {

namespace json = boost::json;

// boost::json finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of JobResult.
void tag_invoke(json::value_from_tag, json::value& value, const JobResult& result) {
  json::object record{{"status", result.status}, {"msg", result.msg}};
  if (result.id) record["id"] = *result.id;
  if (result.channelId) record["channelId"] = *result.channelId;
  // The kind is written with the same failureKindName as in getFailedVideos, so the names in both
  // answers match.
  if (result.cause)
    record["failure"] = json::object{{"kind", failureKindName(result.cause->kind)},
                                     {"id", result.cause->id},
                                     {"channelId", result.cause->channelId},
                                     {"title", result.cause->title}};
  value = std::move(record);
}

void tag_invoke(json::value_from_tag, json::value& value, const JobProgress& progress) {
  json::object record{{"id", progress.id},
                      {"channelId", progress.channelId},
                      {"comments", progress.comments},
                      {"offset", progress.offset},
                      {"duration", progress.duration}};
  // The two sizes are tested separately, so either can appear without the other.
  if (progress.bytesRead) record["bytesRead"] = *progress.bytesRead;
  if (progress.size) record["size"] = *progress.size;
  // The three restart keys come and go together: attempt 2 of 5 gives "restart": "connection",
  // "attempt": 2 and "attempts": 5.
  if (progress.restart) {
    record["restart"] = "connection";
    record["attempt"] = progress.restart->attempt;
    record["attempts"] = progress.restart->attempts;
  }
  value = std::move(record);
}

}  // namespace velorin::analysis
