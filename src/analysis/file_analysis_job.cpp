/*
 * Runs one chat file through analyseChatFile and turns its callbacks and exceptions into registry
 * bookkeeping and a job result. The start callback publishes the progress and registers the job;
 * later callbacks refresh the counts. Meanwhile other threads can read copies of that state under
 * the mutex or raise the atomic stop flag, which the analysis polls. Success, cancellation and
 * failure each clear the progress and leave the processing set before the result is returned.
 */
#include "analysis/file_analysis_job.h"

#include <fmt/format.h>

#include "analysis/file_job.h"
#include "chatfile/chat_file_error.h"
#include "common/console.h"

namespace velorin::analysis {

FileAnalysisJob::FileAnalysisJob(std::shared_ptr<const AnalysedChannel> channel,
                                 const results::ResultsStore& store, JobBookkeeping& jobs,
                                 std::filesystem::path file, std::string name, bool countActivity,
                                 chatfile::KnownVideo video)
    : _channel(std::move(channel)),
      _store(store),
      _jobs(jobs),
      _file(std::move(file)),
      _name(std::move(name)),
      _countActivity(countActivity),
      _video(std::move(video)) {}

JobResult FileAnalysisJob::run(const std::function<void(const std::string&)>& onEntered) {
  common::printLine("Starting the analysis of the chat file {}", _name);
  FileJobOptions options;
  // The id can be ignored: with callersChannel set, the analysis either passes this channel's own
  // id or has already failed.
  options.categories = [this](std::optional<common::ChannelId>) {
    return _channel->getEmoteCategories();
  };
  options.channelName = _channel->getName();
  options.channelId = _channel->getId();
  options.callersChannel = true;
  options.countActivity = _countActivity;
  options.video = _video;
  options.onStart = [&](const FileStart& start) { enter(start, onEntered); };
  options.onProgress = [this](const FileProgress& progress) {
    const std::lock_guard lock(_mutex);
    if (!_progress) return;
    _progress->comments = progress.comments;
    _progress->offset = progress.offset;
    _progress->duration = progress.length;
    _progress->bytesRead = progress.bytesRead;
    _progress->size = progress.size;
  };
  options.stopRequested = [this] { return _stopAsked.load(std::memory_order_relaxed); };

  const common::ChannelId channelId = _channel->getId();
  try {
    const auto result = analyseChatFile(_file, _name, options, _store);
    common::printLine("Successfully clipped the video and outputted results to timestamps.txt");
    leave(/*forgetJob=*/false);
    // Success is recorded under the id the whole file gave, which can differ from the one the job
    // entered and left under.
    _jobs.recordSuccess(channelId, result.videoId, _name);
    // The first ten characters of a time text are its date: "2024-05-01T18:30:00Z" gives
    // "2024-05-01". An empty text stays empty and selects the message without a date.
    const std::string date = result.createdAt.substr(0, 10);
    return {200,
            date.empty() ? fmt::format("Successfully clipped the video: {}", result.title)
                         : fmt::format("Successfully clipped the video: {} recorded on {}",
                                       result.title, date),
            result.videoId, channelId, std::nullopt};
  } catch (const FileJobStopped&) {
    common::printLine("User cancelled video processing, aborting...");
    const std::string id = _videoId.value_or("");
    leave(/*forgetJob=*/true);
    return {201, fmt::format("Cancelled video processing for: {}", _name), id, channelId,
            std::nullopt};
  } catch (const std::exception& error) {
    common::printLine("{}", error.what());
    leave(/*forgetJob=*/false);
    JobResult result = JobResult::failure(400, error.what());
    // A file can fail before enter has run, for instance when its video id is not digits; the
    // cause then carries the caller's id, or an empty one.
    result.cause =
        JobFailure{FailureKind::Other, _videoId.value_or(_video.id.value_or("")), channelId, _name};
    _jobs.recordFailure({*result.cause, _channel->getName(), result.status, result.msg,
                         std::chrono::system_clock::now(), _name, std::nullopt});
    return result;
  }
}

// Runs on the analysing thread, before the first comment is dispatched. The state is filled before
// the job is registered, so whoever finds it there gets an answer. The lock is released first
// because progress and videoInfo take the same non-recursive mutex. shared_from_this requires the
// job to be owned by a shared_ptr.
void FileAnalysisJob::enter(const FileStart& start,
                            const std::function<void(const std::string&)>& onEntered) {
  {
    const std::lock_guard lock(_mutex);
    _info = results::VideoInfo{start.title, start.createdAt, start.length, _name};
    _progress = JobProgress{start.videoId, _channel->getId(), 0, 0, start.length, 0,
                            start.size,    std::nullopt};
  }
  _videoId = start.videoId;
  _jobs.enterJob(_channel->getId(), start.videoId, shared_from_this());
  if (onEntered) onEntered(start.videoId);
}

// Without an entered id there is nothing to undo in the bookkeeping, so only the progress is
// cleared. Only a cancelled job is also forgotten.
void FileAnalysisJob::leave(bool forgetJob) {
  {
    const std::lock_guard lock(_mutex);
    _progress.reset();
  }
  if (!_videoId) return;
  common::printLine("Removing {} from set of videos owned by {}", *_videoId, _channel->getId());
  _jobs.leaveProcessing(_channel->getId(), *_videoId);
  if (forgetJob) _jobs.forgetJob(_channel->getId(), *_videoId, *this);
}

void FileAnalysisJob::stopProcessingVideo(const std::string& /*videoId*/) {
  // The job works on one video only: whatever id it was found under is that video.
  _stopAsked.store(true, std::memory_order_relaxed);
}

std::optional<JobProgress> FileAnalysisJob::progress() const {
  const std::lock_guard lock(_mutex);
  return _progress;
}

// Empty until the job has entered; unlike the progress, it stays readable after the job ends.
std::optional<results::VideoInfo> FileAnalysisJob::videoInfo() const {
  const std::lock_guard lock(_mutex);
  return _info;
}

}  // namespace velorin::analysis
