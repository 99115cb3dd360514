/*
 * Keeps, under one mutex, the videos being analysed per channel, the job last entered for each
 * video, and a bounded list of failed analyses. A job enters both maps in one step but leaves them
 * by separate calls, so it can still be found after its video has left the processing set. Lookups
 * copy the shared pointer under the lock and talk to the job after releasing it, so a job may call
 * back in here without a deadlock.
 */
#include "analysis/job_bookkeeping.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/console.h"

namespace velorin::analysis {

using common::entryFor;
using common::findEntry;

void JobBookkeeping::enterJob(common::ChannelId channel_id, const std::string& video_id,
                              std::shared_ptr<RegisteredJob> job) {
  {
    // Both maps change under one lock, so no other thread sees the video in one and not yet in the
    // other.
    const std::lock_guard lock(_mutex);
    entryFor(_processing, channel_id).insert(video_id);
    entryFor(_helpers, channel_id).insert_or_assign(video_id, std::move(job));
  }
  common::printLine("Added {} to set of videos owned by {}", video_id, channel_id);
}

void JobBookkeeping::recordFailure(FailedAnalysis failure) {
  const std::lock_guard lock(_mutex);
  // With 100 failures kept, the 101st pushes out index 0, the oldest, which keeps the order of
  // arrival.
  if (_failures.size() >= kFailuresKept) _failures.erase(_failures.begin());
  _failures.push_back(std::move(failure));
}

void JobBookkeeping::recordSuccess(common::ChannelId channel_id, std::string_view video_id,
                                   const std::string& file) {
  // Failures whose job never learnt its video are kept with an empty id; an empty id here would
  // match them and mark them solved.
  if (video_id.empty()) return;
  const auto now = std::chrono::system_clock::now();
  const std::lock_guard lock(_mutex);
  // One success solves every open failure of the video; those solved earlier keep their first time
  // and file.
  for (auto& failed : _failures)
    if (!failed.solved && failed.failure.channelId == channel_id && failed.failure.id == video_id)
      failed.solved = FailedAnalysis::Solved{now, file};
}

std::vector<FailedAnalysis> JobBookkeeping::failedAnalyses() const {
  const std::lock_guard lock(_mutex);
  return _failures;
}

void JobBookkeeping::leaveProcessing(common::ChannelId channel_id, const std::string& video_id) {
  const std::lock_guard lock(_mutex);
  if (auto* videos = findEntry(_processing, channel_id)) videos->erase(video_id);
}

void JobBookkeeping::forgetJob(common::ChannelId channel_id, const std::string& video_id,
                               const RegisteredJob& job) {
  const std::lock_guard lock(_mutex);
  auto* jobs = findEntry(_helpers, channel_id);
  if (!jobs) return;
  const auto found = jobs->find(video_id);
  // Compares identity, not the video id: when a second request has replaced job A with job B, A's
  // late call finds B here and must leave it.
  if (found != jobs->end() && found->second.get() == &job) jobs->erase(found);
}

void JobBookkeeping::cancelVideo(common::ChannelId channel_id, const std::string& video_id) const {
  std::shared_ptr<RegisteredJob> job;
  {
    const std::lock_guard lock(_mutex);
    const auto* jobs = findEntry(_helpers, channel_id);
    if (!jobs) throw std::out_of_range(fmt::format("No job map for channel {}", channel_id));
    const auto found = jobs->find(video_id);
    if (found == jobs->end()) throw std::out_of_range(fmt::format("No job for video {}", video_id));
    // This copy keeps the job alive if another thread replaces or forgets it before the call
    // below.
    job = found->second;
  }
  job->stopProcessingVideo(video_id);
}

std::optional<JobProgress> JobBookkeeping::getVideoProgress(common::ChannelId channel_id,
                                                            const std::string& video_id) const {
  const auto job = findJob(channel_id, video_id);
  if (!job) return std::nullopt;
  auto progress = job->progress();
  // A job may be between videos or report another one; neither counts as progress of this video.
  if (!progress || progress->id != video_id) return std::nullopt;
  return progress;
}

std::optional<results::VideoInfo> JobBookkeeping::videoInfo(common::ChannelId channel_id,
                                                            const std::string& video_id) const {
  const auto job = findJob(channel_id, video_id);
  return job ? job->videoInfo() : std::nullopt;
}

std::shared_ptr<RegisteredJob> JobBookkeeping::findJob(common::ChannelId channel_id,
                                                       const std::string& video_id) const {
  const std::lock_guard lock(_mutex);
  const auto* jobs = findEntry(_helpers, channel_id);
  if (!jobs) return nullptr;
  const auto found = jobs->find(video_id);
  return found == jobs->end() ? nullptr : found->second;
}

bool JobBookkeeping::isProcessing(common::ChannelId channel_id, std::string_view video_id) const {
  const std::lock_guard lock(_mutex);
  const auto* videos = findEntry(_processing, channel_id);
  return videos && videos->contains(video_id);
}

std::vector<std::pair<common::ChannelId, std::vector<std::string>>> JobBookkeeping::getProcessing()
    const {
  const std::lock_guard lock(_mutex);
  std::vector<std::pair<common::ChannelId, std::vector<std::string>>> processing;
  for (const auto& [id, videos] : _processing) {
    // leaveProcessing() erases videos but leaves a channel's emptied set behind, so such sets are
    // skipped here.
    if (!videos.empty()) processing.emplace_back(id, std::vector(videos.begin(), videos.end()));
  }
  return processing;
}

}  // namespace velorin::analysis
