// What an analysis job tells of its progress while it reads its VOD's chat.
#include "analysis/davudov_helper.h"

namespace velorin::analysis {

std::optional<JobProgress> DavuDovHelper::progress() const {
  std::optional<JobProgress> progress;
  {
    const std::lock_guard lock(_mutex);
    progress = _progressVideo;
    if (progress) progress->restart = _restart;
  }
  if (progress) {
    progress->comments = _commentsRead.load(std::memory_order_relaxed);
    progress->offset = _lastOffset.load(std::memory_order_relaxed);
  }
  return progress;
}

void DavuDovHelper::setProgressVideo(const ReplayVideo& video) {
  _commentsRead.store(0, std::memory_order_relaxed);
  _lastOffset.store(0, std::memory_order_relaxed);
  const std::lock_guard lock(_mutex);
  _progressVideo = JobProgress{video.id,     _channel->getId(), 0,           0, video.duration,
                               std::nullopt, std::nullopt,      std::nullopt};
}

void DavuDovHelper::restartAfter(const apiclient::helix::AttemptFailure& failure) {
  _commentsRead.store(0, std::memory_order_relaxed);
  _lastOffset.store(0, std::memory_order_relaxed);
  const std::lock_guard lock(_mutex);
  ++_attempt;
  // A refreshed token is Velorin's own business; a broken connection is worth a word.
  if (failure.status == 401)
    _restart.reset();
  else
    _restart = JobRestart{_attempt, apiclient::helix::TokenRetryAttempts::kAnalysisJob};
}

void DavuDovHelper::clearProgress() {
  const std::lock_guard lock(_mutex);
  _progressVideo.reset();
}

}  // namespace velorin::analysis
