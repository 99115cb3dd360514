#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/activity_counter.h"
#include "analysis/category_workers.h"
#include "analysis/job_bookkeeping.h"
#include "analysis/job_owner.h"
#include "analysis/job_result.h"
#include "analysis/registered_job.h"
#include "analysis/replay_video.h"
#include "apiclient/helix/helix_owner.h"
#include "apiclient/helix/token_retry.h"
#include "apiclient/http/request.h"
#include "apiclient/v5/resources/comments.h"
#include "common/sleeper.h"

namespace velorin::analysis {

// The analysis job of one clip request.
//
// Looks the video up, streams its chat replay to one burst detector per category of the
// channel, and writes each category's ranges into the results store. It enters itself into
// the registry's job bookkeeping and leaves it as it ends.
//
// Every attempt runs fresh detectors that record into range lists of this job alone, so a
// retried attempt never carries ranges over, and two jobs on the same channel never mix or
// clear each other's ranges. Only the thread that runs `main` touches the workers; the
// stop flags and the progress are shared with the UI's threads.
//
// Its parts: the attempts and their retries (davudov_helper_retries.cpp), the comments'
// dispatch (davudov_helper_dispatch.cpp), the results (davudov_helper_results.cpp) and the
// progress (davudov_helper_progress.cpp).
class DavuDovHelper final : public RegisteredJob,
                            public std::enable_shared_from_this<DavuDovHelper> {
 public:
  // After this many dispatched comments (counted from 0) the job pauses.
  static constexpr int kDispatchCountLimit = 5000;
  static constexpr std::chrono::seconds kDispatchPause{1};
  // Pauses before the next attempt: after a connection failure, then after every retried
  // attempt.
  static constexpr std::chrono::seconds kConnectionRetryWait{2};
  static constexpr std::chrono::seconds kEndOfAttemptPause{1};
  // The status a job answers when connections keep failing.
  static constexpr int kUnreachableStatus = 503;

  // Takes the owner's current Helix client (setting the owner up first when it has no token
  // yet) and starts one worker per category of the channel. `owner` and `jobs` must stay
  // alive while `run` runs; `sleep` serves every pause of the job. With `countActivity`
  // the job also counts the chat's activity and writes it beside the ranges.
  // `replayPageLimits` bound each chat replay page request.
  DavuDovHelper(std::shared_ptr<const AnalysedChannel> channel, JobOwner& owner,
                JobBookkeeping& jobs, common::Sleeper sleep = common::sleepFor,
                bool countActivity = true,
                apiclient::http::Timeouts replayPageLimits = {
                    apiclient::v5::Comments::PAGE_CONNECT_LIMIT,
                    apiclient::v5::Comments::PAGE_READ_LIMIT});
  DavuDovHelper(const DavuDovHelper&) = delete;
  DavuDovHelper& operator=(const DavuDovHelper&) = delete;

  // Asks the job to stop working on the video before its next comment. Any thread.
  void stopProcessingVideo(const std::string& videoId) override;

  // Runs the job on the calling thread and answers how it ended. Without a video id the
  // job analyses the channel's latest VOD and enters itself into the bookkeeping under
  // that video's id once it knows it.
  JobResult run(std::optional<std::string> videoId);

  // The progress while `run` streams a video's chat, else nothing. Any thread.
  std::optional<JobProgress> progress() const override;

 private:
  JobResult runAttempts();
  JobResult attempt();
  std::optional<JobResult> dispatchAll(const ReplayVideo& video);
  std::optional<JobResult> dispatchComments(const ReplayVideo& video);
  void drainWorkers();
  void writeResults(const ReplayVideo& video);

  JobResult succeeded(const ReplayVideo& video);
  JobResult cancelled(const ReplayVideo& video);
  JobResult failed(int status, std::string_view msg, FailureKind kind);
  // What a failing status says: a 404 or 410 of a replay whose video Helix still has is a
  // refused replay, of one it no longer has a VOD that is gone.
  FailureKind kindOfStatus(int status) const;
  void leaveProcessing(bool forgetJob);

  bool stopRequested();
  void keepStopFlag(const std::string& videoId);
  void startWorkers();
  void startActivity(const ReplayVideo& video);

  void setProgressVideo(const ReplayVideo& video);
  // The next attempt reads from the first comment again; the progress says why.
  void restartAfter(const apiclient::helix::AttemptFailure& failure);
  void clearProgress();

  JobOwner& _owner;
  JobBookkeeping& _jobs;
  const std::shared_ptr<const AnalysedChannel> _channel;
  apiclient::helix::HelixClient _helix;
  // The activity of the attempt under way; its workers count into it, so it goes after them.
  std::optional<ActivityCounter> _activity;
  CategoryWorkers _workers;  // of the attempt under way
  const common::Sleeper _sleep;
  const bool _countActivity;
  const apiclient::http::Timeouts _replayPageLimits;
  // The video the job works on: the one requested, or the latest once it is known.
  std::optional<std::string> _videoId;
  // The video's title once the attempt under way has looked it up (its replay is read then).
  std::optional<std::string> _title;
  bool _lookedUp = false;
  bool _registered = false;

  mutable std::mutex _mutex;  // guards stopVideo, the progress video and the restart
  std::map<std::string, bool> stopVideo;
  std::atomic<bool> _stopAsked{false};  // raised with any stop request: spares a lookup
  std::optional<JobProgress> _progressVideo;
  int _attempt = 1;
  std::optional<JobRestart> _restart;
  std::atomic<std::int64_t> _commentsRead{0};
  std::atomic<std::int64_t> _lastOffset{0};
};

}  // namespace velorin::analysis
