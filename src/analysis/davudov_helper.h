#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/activity_counter.h"
#include "analysis/category_thread.h"
#include "analysis/job_bookkeeping.h"
#include "analysis/job_owner.h"
#include "analysis/job_result.h"
#include "analysis/range_list.h"
#include "analysis/registered_job.h"
#include "apiclient/helix/helix_owner.h"
#include "apiclient/http/request.h"
#include "apiclient/v5/models/comment.h"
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
class DavuDovHelper final : public RegisteredJob,
                            public std::enable_shared_from_this<DavuDovHelper> {
 public:
  // Comments whose text is longer than this many characters are not analysed.
  static constexpr std::size_t kLongestText = 30;
  static constexpr std::string_view kCommandPrefix = "!";
  // Chat bots whose comments are not analysed (display names, exact case).
  static constexpr std::array<std::string_view, 4> kKnownBots = {"Nightbot", "Fossabot", "Moobot",
                                                                 "PhantomBot"};
  // After this many dispatched comments (counted from 0) the job pauses.
  static constexpr int kDispatchCountLimit = 5000;
  static constexpr std::chrono::seconds kDispatchPause{1};
  // Pauses before the next attempt: after a connection failure, then after every retried
  // attempt.
  static constexpr std::chrono::seconds kConnectionRetryWait{2};
  static constexpr std::chrono::seconds kEndOfAttemptPause{1};
  // The status a job answers when connections keep failing.
  static constexpr int kUnreachableStatus = 503;

  // Pages whose comments the job has handed on and the workers have not all taken yet: the
  // job waits for one to be let go before it hands on another, so a job faster than its
  // workers never piles the chat up in memory.
  static constexpr std::ptrdiff_t kPagesInFlight = 16;

  using Worker = CategoryThread<MessageText>;
  using TextBatch = MessageBatch<MessageText>;
  using PagePlaces = std::counting_semaphore<kPagesInFlight>;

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
  ~DavuDovHelper() override;
  DavuDovHelper(const DavuDovHelper&) = delete;
  DavuDovHelper& operator=(const DavuDovHelper&) = delete;

  // Whether a comment goes to the detectors: not a "!" command, at most kLongestText
  // characters, not from a known chat bot.
  static bool isAnalysed(const apiclient::v5::Comment& comment);
  // Seconds into the VOD of a comment: its own offset, else its time less the video's
  // start; nothing when its offset is a number that has no whole-number value (1e32,
  // infinity, NaN), and the job then skips the comment.
  static std::optional<std::int64_t> offsetOf(const apiclient::v5::Comment& comment,
                                              common::LocalTime videoStart);

  // Asks the job to stop working on the video before its next comment. Any thread.
  void stopProcessingVideo(const std::string& videoId) override;

  // Runs the job on the calling thread and answers how it ended. Without a video id the
  // job analyses the channel's latest VOD and enters itself into the bookkeeping under
  // that video's id once it knows it.
  JobResult run(std::optional<std::string> videoId);

  // The progress while `run` streams a video's chat, else nothing. Any thread.
  std::optional<JobProgress> progress() const override;

 private:
  // One category worker and the range list it records into.
  struct CategoryWorker {
    std::shared_ptr<const EmoteCategory> category;
    std::unique_ptr<RangeList> ranges;
    std::unique_ptr<Worker> thread;  // declared last: ends before the list goes
  };
  struct Video;
  class BatchTexts;

  JobResult runAttempts();
  JobResult attempt();
  Video lookUp();
  std::optional<JobResult> dispatchAll(const Video& video);
  // Hands a batch to every worker; afterwards `batch` is null.
  void handOver(std::shared_ptr<TextBatch>& batch);
  std::optional<JobResult> dispatchComments(const Video& video);
  // Texts for a page's batch, holding one of `places` until the last worker lets the batch
  // go; waits for a free place. Null when the job is asked to stop meanwhile.
  std::shared_ptr<BatchTexts> holdPlace(const std::shared_ptr<PagePlaces>& places);
  void throwIfAWorkerFailed() const;
  void drainWorkers();
  void writeResults(const Video& video);

  JobResult succeeded(const Video& video);
  JobResult cancelled(const Video& video);
  JobResult failed(int status, std::string_view msg);
  void leaveProcessing(bool forgetJob);

  bool stopRequested();
  void keepStopFlag(const std::string& videoId);
  void startWorkers();
  void endWorkers();
  std::vector<common::HighlightRange> rangesOf(const EmoteCategory& category) const;
  void startActivity(const Video& video);

  void setProgressVideo(const Video& video);
  void clearProgress();

  JobOwner& _owner;
  JobBookkeeping& _jobs;
  const std::shared_ptr<const AnalysedChannel> _channel;
  apiclient::helix::HelixClient _helix;
  // The activity of the attempt under way; its workers count into it, so it goes after them.
  std::optional<ActivityCounter> _activity;
  std::vector<CategoryWorker> _categoryThreads;  // in type name order
  const common::Sleeper _sleep;
  const bool _countActivity;
  const apiclient::http::Timeouts _replayPageLimits;
  // The video the job works on: the one requested, or the latest once it is known.
  std::optional<std::string> _videoId;
  bool _registered = false;

  mutable std::mutex _mutex;  // guards stopVideo and the progress video
  std::map<std::string, bool> stopVideo;
  std::atomic<bool> _stopAsked{false};  // raised with any stop request: spares a lookup
  std::optional<JobProgress> _progressVideo;
  std::atomic<std::int64_t> _commentsRead{0};
  std::atomic<std::int64_t> _lastOffset{0};
};

}  // namespace velorin::analysis
