/*
 * Carries one clip request from the video lookup to its recorded outcome. An attempt looks the
 * video up, enters the job under the video's id if it has not been entered yet, streams the chat
 * to the workers, drains them and only then writes the results; a cancellation returns before the
 * last two steps. Success, cancellation and failure each take the video out of processing before
 * they build their result. Stop requests come in through a map under a mutex and an atomic flag.
 */
#include "analysis/davudov_helper.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/console.h"
#include "common/files.h"

namespace velorin::analysis {

DavuDovHelper::DavuDovHelper(std::shared_ptr<const AnalysedChannel> channel, JobOwner& owner,
                             JobBookkeeping& jobs, common::Sleeper sleep, bool countActivity,
                             apiclient::http::Timeouts replayPageLimits)
    : _owner(owner),
      _jobs(jobs),
      _channel(std::move(channel)),
      _sleep(std::move(sleep)),
      _countActivity(countActivity),
      _replayPageLimits(replayPageLimits) {
  if (!_owner.isOauthConfigured()) _owner.setupConfig();
  _helix = _owner.getHelix();
  // The first attempt finds its workers running from here on; attempt() starts none itself.
  startWorkers();
}

JobResult DavuDovHelper::run(std::optional<std::string> videoId) {
  _videoId = std::move(videoId);
  // A request that names its video counts as entered already; only one for the latest video is
  // entered by attempt().
  _registered = _videoId.has_value();
  JobResult result = runAttempts();
  clearProgress();
  return result;
}

JobResult DavuDovHelper::attempt() {
  common::printLine(_videoId ? fmt::format("Starting clip process for video {}", *_videoId)
                             : std::string("Starting clip process for the latest video"));
  // The display name becomes the channel's folder: refuse before the work, not after it.
  if (!common::isPlainPathComponent(_channel->getName()))
    throw std::runtime_error(
        fmt::format("The display name \"{}\" cannot name a folder.", _channel->getName()));
  // A lookup that throws leaves this false, even on a retry after an attempt that had found the
  // video.
  _lookedUp = false;
  const ReplayVideo video = lookUpVideo(_helix, *_channel, _videoId, _replayPageLimits,
                                        [this] { return stopRequested(); });
  // Pins the latest video, so a retry works on the same one even if a newer VOD has appeared
  // meanwhile.
  if (!_videoId) _videoId = video.id;
  _title = video.title;
  _lookedUp = true;
  if (!_registered) {
    // shared_from_this throws unless a shared_ptr holds the job. The flag is set only after the
    // entry is made, so leaveProcessing never tries to remove one that failed.
    _jobs.enterJob(_channel->getId(), video.id, shared_from_this());
    _registered = true;
  }
  keepStopFlag(video.id);
  setProgressVideo(video);
  startActivity(video);
  if (auto cancel = dispatchAll(video)) return *cancel;
  drainWorkers();
  writeResults(video);
  return succeeded(video);
}

void DavuDovHelper::startWorkers() {
  _workers.start(_channel->getEmoteCategories());
}

// Counts the categories that the workers analyse, each on its worker, so each curve
// matches its ranges. The workers of an earlier attempt have ended: nothing counts into the
// counter that this one replaces.
void DavuDovHelper::startActivity(const ReplayVideo& video) {
  _activity.reset();
  if (!_countActivity) return;
  _activity.emplace(_workers.categories(), video.duration);
  _workers.countInto(*_activity);
}

JobResult DavuDovHelper::succeeded(const ReplayVideo& video) {
  leaveProcessing(/*forgetJob=*/false);
  _jobs.recordSuccess(_channel->getId(), video.id, {});
  return {200,
          fmt::format("Successfully clipped the video: {} recorded on {}", video.title,
                      video.createdAt.substr(0, 10)),
          video.id, _channel->getId(), std::nullopt};
}

JobResult DavuDovHelper::cancelled(const ReplayVideo& video) {
  common::printLine("User cancelled video processing, aborting...");
  leaveProcessing(/*forgetJob=*/true);
  // Destroying the workers joins their threads, so none still records ranges or counts when the
  // result is returned.
  _workers.end();
  return {201,
          fmt::format("Cancelled video processing for: {} recorded on {}", video.title,
                      video.createdAt.substr(0, 10)),
          video.id, _channel->getId(), std::nullopt};
}

JobResult DavuDovHelper::failed(int status, std::string_view msg, FailureKind kind) {
  leaveProcessing(/*forgetJob=*/false);
  _workers.end();
  JobResult result = JobResult::failure(status, std::string(msg));
  // The id and title are empty when the job failed before it knew them.
  result.cause = JobFailure{kind, _videoId.value_or(""), _channel->getId(), _title.value_or("")};
  const std::string reason = failureReason(kind, status, msg);
  if (_videoId && _title)
    common::printLine("Analysis of video {} \"{}\" failed with status {}: {}", *_videoId, *_title,
                      status, reason);
  else if (_videoId)
    common::printLine("Analysis of video {} failed with status {}: {}", *_videoId, status, reason);
  else
    common::printLine("Analysis of the latest video failed with status {}: {}", status, reason);
  _jobs.recordFailure({*result.cause,
                       _channel->getName(),
                       status,
                       result.msg,
                       std::chrono::system_clock::now(),
                       {},
                       std::nullopt});
  return result;
}

void DavuDovHelper::leaveProcessing(bool forgetJob) {
  // A request without an id that failed before it found its video entered nothing.
  if (!_registered || !_videoId) return;
  common::printLine("Removing {} from set of videos owned by {}", *_videoId, _channel->getId());
  _jobs.leaveProcessing(_channel->getId(), *_videoId);
  if (forgetJob) _jobs.forgetJob(_channel->getId(), *_videoId, *this);
}

void DavuDovHelper::stopProcessingVideo(const std::string& videoId) {
  const std::lock_guard lock(_mutex);
  stopVideo[videoId] = true;
  _stopAsked.store(true, std::memory_order_release);
}

bool DavuDovHelper::stopRequested() {
  if (!_stopAsked.load(std::memory_order_acquire)) return false;
  const std::lock_guard lock(_mutex);
  // The flag says only that some stop was asked for, the map says for which video: a stop for
  // video 7 raises the flag, yet a job on video 9 finds false here and carries on.
  const auto found = stopVideo.find(*_videoId);
  return found != stopVideo.end() && found->second;
}

void DavuDovHelper::keepStopFlag(const std::string& videoId) {
  const std::lock_guard lock(_mutex);
  // try_emplace leaves an existing entry alone, so a stop asked for before this point, or before a
  // retry, stays true; assigning false would lose it.
  stopVideo.try_emplace(videoId, false);
}

}  // namespace velorin::analysis
