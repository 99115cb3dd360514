#include "analysis/davudov_helper.h"

#include <cxxabi.h>

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

#include "analysis/duration_text.h"
#include "apiclient/errors.h"
#include "apiclient/helix/helix.h"
#include "apiclient/helix/token_retry.h"
#include "apiclient/v5/resources/comments.h"
#include "common/console.h"
#include "common/error_messages.h"
#include "common/files.h"
#include "common/text_arena.h"
#include "common/time_text.h"

namespace velorin::analysis {
namespace {

constexpr std::string_view kTwitchErrorMessage =
    "Error when processing the video, please try again.";
constexpr std::string_view kUnreachableMessage =
    "Unable to reach Twitch, please check the connection and try again.";

// A category worker stopped before the end of the chat: its ranges come from a partial
// pass, so the job writes nothing.
class WorkerFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How often a job that waits for a free page place looks whether it is asked to stop and
// whether a worker failed: a failed worker takes nothing more, so the places of the pages in
// its queue never come back.
constexpr std::chrono::milliseconds kFailureLook{10};

// The length of a UTF-8 text in characters (code points), as the filter counts it.
std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// The name of an error's class, for the console.
std::string kindOf(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace

// The texts of a batch of a page's analysed comments, copied out of the page's records:
// the workers read these few dense bytes rather than the records spread over the page, and
// the page stays with the job's thread, which frees it and builds the next pages in its
// memory. Holds one of the job's page places until the last worker lets the batch go.
class DavuDovHelper::BatchTexts {
 public:
  explicit BatchTexts(std::shared_ptr<PagePlaces> places) : _places(std::move(places)) {}
  ~BatchTexts() { _places->release(); }
  BatchTexts(const BatchTexts&) = delete;
  BatchTexts& operator=(const BatchTexts&) = delete;

  // The message of a comment, its texts copied here.
  MessageText copy(const apiclient::v5::Comment& comment) {
    const auto inPage = messageTextOf(comment);
    return {_texts.copy(inPage.created_at), {_texts.copy(inPage.message.body)}};
  }

 private:
  std::shared_ptr<PagePlaces> _places;
  common::TextArena _texts;
};

// The video of one attempt and its chat replay.
struct DavuDovHelper::Video {
  std::shared_ptr<const apiclient::helix::Video> record;
  std::optional<apiclient::v5::Comments> comments;
  std::string id;
  std::string title;
  std::string createdAt;
  std::int64_t duration = 0;
  common::LocalTime start{};
};

std::optional<std::int64_t> DavuDovHelper::offsetOf(const apiclient::v5::Comment& comment,
                                                    common::LocalTime videoStart) {
  if (const auto* offset = comment.content_offset_seconds.if_double()) {
    // Infinity, NaN (which fails every comparison) and numbers beyond a 64-bit count of
    // seconds have no whole-number value.
    constexpr double kLimit = 4.0e18;
    if (!(*offset > -kLimit && *offset < kLimit)) return std::nullopt;
    return static_cast<std::int64_t>(*offset);
  }
  if (const auto* offset = comment.content_offset_seconds.if_int64()) return *offset;
  const auto time = common::parseTimeText(textOf(comment.created_at));
  return time ? (*time - videoStart).count() : 0;
}

bool DavuDovHelper::isAnalysed(const apiclient::v5::Comment& comment) {
  const std::string_view text = textOf(comment.message.body);
  if (text.starts_with(kCommandPrefix)) return false;
  // Bytes bound characters from above: most texts are decided without counting.
  if (text.size() > kLongestText && characterCount(text) > kLongestText) return false;
  const std::string_view commenter = textOf(comment.commenter.display_name);
  return std::find(kKnownBots.begin(), kKnownBots.end(), commenter) == kKnownBots.end();
}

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
  startWorkers();
}

DavuDovHelper::~DavuDovHelper() {
  endWorkers();
}

void DavuDovHelper::stopProcessingVideo(const std::string& videoId) {
  const std::lock_guard lock(_mutex);
  stopVideo[videoId] = true;
  _stopAsked.store(true, std::memory_order_release);
}

std::optional<JobProgress> DavuDovHelper::progress() const {
  std::optional<JobProgress> progress;
  {
    const std::lock_guard lock(_mutex);
    progress = _progressVideo;
  }
  if (progress) {
    progress->comments = _commentsRead.load(std::memory_order_relaxed);
    progress->offset = _lastOffset.load(std::memory_order_relaxed);
  }
  return progress;
}

JobResult DavuDovHelper::run(std::optional<std::string> videoId) {
  _videoId = std::move(videoId);
  _registered = _videoId.has_value();
  JobResult result = runAttempts();
  clearProgress();
  return result;
}

JobResult DavuDovHelper::runAttempts() {
  apiclient::helix::TokenRetryPolicy policy;
  policy.retriesBrokenConnections = true;
  policy.onFailure = [this](const apiclient::helix::AttemptFailure& failure) {
    if (failure.status == 401) {
      common::printLine("401 Unauthorized error, refreshing access token. Helper");
    } else {
      common::printLine("Connection error: {}", common::errorMessageText(failure.error));
      if (!failure.last) common::printLine("Trying again");
    }
    endWorkers();
  };
  policy.beforeNextAttempt = [this](const apiclient::helix::AttemptFailure& failure,
                                    const apiclient::helix::HelixClient& helix) {
    _helix = helix;
    if (failure.status != 401) _sleep(kConnectionRetryWait);
    _sleep(kEndOfAttemptPause);
    startWorkers();
  };
  try {
    return withTokenRetries(
        _owner, apiclient::helix::TokenRetryAttempts::kAnalysisJob, _helix,
        [this](const apiclient::helix::HelixClient&) { return attempt(); }, policy);
  } catch (const apiclient::HttpStatusError& error) {
    if (error.status() == 401) return failed(401, kTwitchErrorMessage);
    common::printLine("Other error received: {}", error.status());
    return failed(error.status(), kTwitchErrorMessage);
  } catch (const apiclient::ConnectError&) {
    return failed(kUnreachableStatus, kUnreachableMessage);
  } catch (const std::exception& error) {
    common::printLine(kindOf(error));
    common::printLine(common::errorMessageText(error));
    return failed(400, kUnableToProcess);
  }
}

JobResult DavuDovHelper::attempt() {
  common::printLine(_videoId ? fmt::format("Starting clip process for video {}", *_videoId)
                             : std::string("Starting clip process for the latest video"));
  // The display name becomes the channel's folder: refuse before the work, not after it.
  if (!common::isPlainPathComponent(_channel->getName()))
    throw std::runtime_error(
        fmt::format("The display name \"{}\" cannot name a folder.", _channel->getName()));
  const Video video = lookUp();
  if (!_registered) {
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

DavuDovHelper::Video DavuDovHelper::lookUp() {
  if (!_helix) throw std::runtime_error("There is no Helix client to look the video up with.");
  const auto user = _helix->user(_channel->getLogin());
  if (!user)
    throw std::runtime_error(fmt::format("Twitch knows no user named {}.", _channel->getLogin()));
  apiclient::QueryArgs args;
  if (_videoId) {
    args.set("id", *_videoId);
  } else {
    args.set("first", std::int64_t{1});
  }
  auto videos = user->videos(args);
  Video video;
  for (auto [record, comments] : videos.comments()) {
    // A lookup by id lists the user's other videos when Twitch does not know the id; only
    // the requested video may be analysed under its id.
    if (_videoId && apiclient::helix::displayText(record->id) != *_videoId) continue;
    video.record = std::move(record);
    video.comments.emplace(std::move(comments));
    video.comments->setPageLimits(_replayPageLimits);
    // A cancel also gives up the page request under way, instead of waiting for its answer.
    video.comments->stopWhen([this] { return stopRequested(); });
  }
  if (!video.record) throw std::runtime_error("Twitch did not deliver the video.");
  video.id = apiclient::helix::displayText(video.record->id);
  if (!common::isPlainPathComponent(video.id))
    throw std::runtime_error(fmt::format("The video id \"{}\" cannot name a folder.", video.id));
  if (!_videoId) _videoId = video.id;
  video.title = apiclient::helix::displayText(video.record->title);
  video.createdAt = apiclient::helix::displayText(video.record->created_at);
  video.duration = parseDurationText(textOf(video.record->duration));
  const auto start = common::parseTimeText(video.createdAt);
  if (!start)
    throw std::runtime_error(
        fmt::format("The video's time \"{}\" is not a valid date and time.", video.createdAt));
  video.start = *start;
  return video;
}

std::optional<JobResult> DavuDovHelper::dispatchAll(const Video& video) {
  try {
    return dispatchComments(video);
  } catch (const apiclient::RequestCancelled&) {
    // Only a stop request gives a page request up.
    return cancelled(video);
  }
}

std::optional<JobResult> DavuDovHelper::dispatchComments(const Video& video) {
  int dispatchCount = 0;
  // The dispatched comments of one page go to the workers together, in one batch that every
  // worker shares; its texts are filled until it is handed over.
  std::shared_ptr<TextBatch> batch;
  std::shared_ptr<BatchTexts> texts;
  const void* batchPage = nullptr;
  const auto places = std::make_shared<PagePlaces>(kPagesInFlight);
  const auto& comments = *video.comments;
  for (auto it = comments.begin(); it != comments.end(); ++it) {
    if (stopRequested()) return cancelled(video);
    const apiclient::v5::Comment& comment = **it;
    _commentsRead.fetch_add(1, std::memory_order_relaxed);
    const auto offset = offsetOf(comment, video.start);
    if (!offset) {
      common::printLine("Comment {} skipped: its offset {} is not a number of seconds",
                        textOf(comment.id),
                        boost::json::serialize(comment.content_offset_seconds.value()));
      continue;
    }
    _lastOffset.store(*offset, std::memory_order_relaxed);
    if (!isAnalysed(comment)) continue;
    if (_activity) _activity->count(*offset);
    if (!batch || batchPage != it.page().get()) {
      handOver(batch);
      texts.reset();  // its place comes free once the workers are done with its batch
      batchPage = it.page().get();
      texts = holdPlace(places);
      if (!texts) return cancelled(video);
      batch = std::make_shared<TextBatch>(TextBatch{texts, {}, {}});
      batch->messages.reserve(it.page()->comments().size());
      if (_activity) batch->offsets.reserve(it.page()->comments().size());
    }
    batch->messages.push_back(texts->copy(comment));
    if (_activity) batch->offsets.push_back(*offset);
    if (dispatchCount == kDispatchCountLimit) {
      handOver(batch);
      common::printLine("5000 comments read");
      _sleep(kDispatchPause);
      dispatchCount = 0;
    } else {
      ++dispatchCount;
    }
  }
  handOver(batch);
  return std::nullopt;
}

void DavuDovHelper::handOver(std::shared_ptr<TextBatch>& batch) {
  if (!batch) return;
  for (auto& worker : _categoryThreads)
    worker.thread->addBatch(batch);
  batch.reset();
  throwIfAWorkerFailed();
}

std::shared_ptr<DavuDovHelper::BatchTexts> DavuDovHelper::holdPlace(
    const std::shared_ptr<PagePlaces>& places) {
  while (!places->try_acquire_for(kFailureLook)) {
    if (stopRequested()) return nullptr;
    throwIfAWorkerFailed();
  }
  return std::make_shared<BatchTexts>(places);
}

void DavuDovHelper::throwIfAWorkerFailed() const {
  for (const auto& worker : _categoryThreads) {
    if (worker.thread->failed()) throw WorkerFailure(worker.thread->failureReason());
  }
}

void DavuDovHelper::drainWorkers() {
  for (auto& worker : _categoryThreads) {
    worker.thread->addToQueue(nullptr);
    worker.thread->join();
  }
  // A joined worker that has not finished stopped early (see CategoryThread).
  for (const auto& worker : _categoryThreads) {
    if (!worker.thread->finished()) throw WorkerFailure(worker.thread->failureReason());
  }
  common::printLine("Finished");
}

void DavuDovHelper::writeResults(const Video& video) {
  const auto& store = _owner.resultsStore();
  const std::string& name = _channel->getName();
  store.createChannelFolder(name);
  // The channel's categories as they are now: one added during the job gets an empty file,
  // one deleted during the job none.
  const auto categories = _channel->getEmoteCategories();
  for (const auto& category : categories) {
    store.writeCategoryResults(name, video.id, category->getType(), rangesOf(*category),
                               video.start, video.duration);
  }
  // The video is Twitch's again: what a chat file said of it no longer holds.
  store.removeVideoInfo(name, video.id);
  // Like the ranges, the activity goes only where the video has a results folder.
  if (_activity && !categories.empty())
    store.writeVideoActivity(name, video.id, _activity->activity(categories));
  _categoryThreads.clear();
  common::printLine("Successfully clipped the video and outputted results to timestamps.txt");
}

std::vector<common::HighlightRange> DavuDovHelper::rangesOf(const EmoteCategory& category) const {
  for (const auto& worker : _categoryThreads) {
    if (worker.category.get() == &category) return worker.ranges->getTimestamps();
  }
  return {};
}

JobResult DavuDovHelper::succeeded(const Video& video) {
  leaveProcessing(/*forgetJob=*/false);
  return {200,
          fmt::format("Successfully clipped the video: {} recorded on {}", video.title,
                      video.createdAt.substr(0, 10)),
          video.id, _channel->getId()};
}

JobResult DavuDovHelper::cancelled(const Video& video) {
  common::printLine("User cancelled video processing, aborting...");
  leaveProcessing(/*forgetJob=*/true);
  endWorkers();
  return {201,
          fmt::format("Cancelled video processing for: {} recorded on {}", video.title,
                      video.createdAt.substr(0, 10)),
          video.id, _channel->getId()};
}

JobResult DavuDovHelper::failed(int status, std::string_view msg) {
  leaveProcessing(/*forgetJob=*/false);
  endWorkers();
  return JobResult::failure(status, std::string(msg));
}

void DavuDovHelper::leaveProcessing(bool forgetJob) {
  // A request without an id that failed before it found its video entered nothing.
  if (!_registered || !_videoId) return;
  common::printLine("Removing {} from set of videos owned by {}", *_videoId, _channel->getId());
  _jobs.leaveProcessing(_channel->getId(), *_videoId);
  if (forgetJob) _jobs.forgetJob(_channel->getId(), *_videoId, *this);
}

bool DavuDovHelper::stopRequested() {
  if (!_stopAsked.load(std::memory_order_acquire)) return false;
  const std::lock_guard lock(_mutex);
  const auto found = stopVideo.find(*_videoId);
  return found != stopVideo.end() && found->second;
}

void DavuDovHelper::keepStopFlag(const std::string& videoId) {
  const std::lock_guard lock(_mutex);
  stopVideo.try_emplace(videoId, false);
}

void DavuDovHelper::startWorkers() {
  for (auto& category : _channel->getEmoteCategories()) {
    CategoryWorker worker{category, std::make_unique<RangeList>(), nullptr};
    worker.thread = std::make_unique<Worker>(*worker.category, *worker.ranges);
    worker.thread->start();
    _categoryThreads.push_back(std::move(worker));
  }
}

void DavuDovHelper::endWorkers() {
  // Each worker is sent the end marker and joined as it goes; its ranges are dropped.
  _categoryThreads.clear();
}

// Counts the categories that the workers analyse, each on its worker, so each curve
// matches its ranges. The workers of an earlier attempt have ended: nothing counts into the
// counter that this one replaces.
void DavuDovHelper::startActivity(const Video& video) {
  _activity.reset();
  if (!_countActivity) return;
  std::vector<std::shared_ptr<const EmoteCategory>> categories;
  for (const auto& worker : _categoryThreads)
    categories.push_back(worker.category);
  _activity.emplace(std::move(categories), video.duration);
  for (std::size_t i = 0; i < _categoryThreads.size(); ++i)
    _categoryThreads[i].thread->countEmoteMessages(_activity->categoryCounts(i));
}

void DavuDovHelper::setProgressVideo(const Video& video) {
  _commentsRead.store(0, std::memory_order_relaxed);
  _lastOffset.store(0, std::memory_order_relaxed);
  const std::lock_guard lock(_mutex);
  _progressVideo =
      JobProgress{video.id, _channel->getId(), 0, 0, video.duration, std::nullopt, std::nullopt};
}

void DavuDovHelper::clearProgress() {
  const std::lock_guard lock(_mutex);
  _progressVideo.reset();
}

}  // namespace velorin::analysis
