#include "analysis/file_job.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "analysis/activity_counter.h"
#include "analysis/category_workers.h"
#include "analysis/chat_message.h"
#include "analysis/comment_filter.h"
#include "analysis/page_batches.h"
#include "chatfile/chat_file_reader.h"
#include "common/files.h"
#include "common/text.h"
#include "common/time_text.h"

namespace velorin::analysis {
namespace {

// Progress is reported after this many comments.
constexpr std::int64_t kProgressEvery = 4096;

// A failure of the file as a whole, without a position.
class FileFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The digits of a video id, or a failure that says where it came from.
std::string checkedVideoId(std::string id, std::string_view from) {
  const bool digits =
      !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) throw FileFault(fmt::format("{} \"{}\" is not a video id (digits)", from, id));
  return id;
}

// Seconds into the video of a comment (the file's comments all carry a numeric offset).
std::int64_t secondsIntoVideo(const chatfile::ChatComment& comment) {
  if (const auto* offset = comment.content_offset_seconds.if_double())
    return static_cast<std::int64_t>(*offset);
  if (const auto* offset = comment.content_offset_seconds.if_int64()) return *offset;
  return 0;
}

class FileJob {
 public:
  FileJob(const std::filesystem::path& path, const std::string& name, const FileJobOptions& options,
          const results::ResultsStore& store)
      : _reader(path, name, options.video), _name(name), _options(options), _store(store) {}

  FileJobResult run() {
    auto comment = _reader.next();
    // The first page of comments has been read: the channel is known now if it is at all.
    _channelId = channelId();
    _workers.start(_options.categories(_channelId));
    startActivity();
    if (_options.onStart) _options.onStart(startFacts());
    PageBatches batches(_workers, _activity.has_value(), _options.stopRequested);
    for (; comment; comment = _reader.next()) {
      if (_options.stopRequested && _options.stopRequested()) throw FileJobStopped();
      dispatch(*comment, batches);
      if (_reader.commentsRead() % kProgressEvery == 0) reportProgress();
    }
    batches.handOver();
    _workers.drain();
    reportProgress();
    return writeResults();
  }

 private:
  std::optional<common::ChannelId> channelId() const {
    const auto& facts = _reader.facts();
    if (_options.callersChannel) {
      if (facts.channelId && facts.channelId != _options.channelId) throw FileFault(otherChannel());
      return _options.channelId;
    }
    if (facts.streamerId) return facts.streamerId;
    if (facts.channelId) return facts.channelId;
    return _options.channelId;
  }

  // Why a file of another channel is refused, naming both channels by display name (the
  // file's as far as it gives one).
  std::string otherChannel() const {
    const auto& other = _reader.facts().streamerName;
    const std::string ours = _options.channelName.value_or("this channel");
    if (other && !other->empty() && *other != ours)
      return fmt::format("the comments are of channel {}, not of channel {}", *other, ours);
    return fmt::format("the comments are of another channel, not of channel {}", ours);
  }

  FileStart startFacts() const {
    const auto& facts = _reader.facts();
    return {videoId(), title(), createdAt(), facts.length.value_or(0), _reader.size()};
  }

  // What the file tells, else what the caller knows of its video, else the file's name.
  std::string title() const {
    const auto& told = _reader.facts().title;
    if (told) return *told;
    return _options.video.title.value_or(std::filesystem::path(_name).filename().string());
  }

  std::string createdAt() const {
    const auto& told = _reader.facts().createdAt;
    return told ? *told : _options.video.createdAt.value_or("");
  }

  // The length is known now when the file gave it before its comments; otherwise the
  // counts grow with the comments and take the length at the end.
  void startActivity() {
    if (!_options.countActivity) return;
    const auto length = _reader.facts().length;
    if (length)
      _activity.emplace(_workers.categories(), *length);
    else
      _activity.emplace(_workers.categories());
    _workers.countInto(*_activity);
  }

  // The analysed comments of each page of the file go to the workers in one batch.
  void dispatch(const chatfile::ChatComment& comment, PageBatches& batches) {
    if (!isAnalysedText(textOf(comment.message.body), textOf(comment.commenter.display_name)))
      return;
    if (!batches.filling() || _batchPage != _reader.pagesRead()) {
      _batchPage = _reader.pagesRead();
      if (!batches.startPage(_reader.pageComments())) throw FileJobStopped();
    }
    const auto offset = _activity ? secondsIntoVideo(comment) : 0;
    if (_activity) _activity->count(offset);
    batches.add(messageTextOf(comment), offset);
  }

  void reportProgress() const {
    if (!_options.onProgress) return;
    const auto& facts = _reader.facts();
    _options.onProgress({static_cast<std::int64_t>(_reader.commentsRead()), _reader.bytesRead(),
                         _reader.size(), static_cast<std::int64_t>(facts.lastOffset),
                         facts.length.value_or(0)});
  }

  std::string channelName() const {
    const auto& facts = _reader.facts();
    if (facts.streamerId && _channelId && *facts.streamerId != *_channelId)
      throw FileFault(fmt::format("the streamer's id {} differs from the comments' channel {}",
                                  *facts.streamerId, *_channelId));
    std::string name;
    if (_options.callersChannel && _options.channelName) {
      name = *_options.channelName;
    } else if (facts.streamerName) {
      name = *facts.streamerName;
    } else if (_options.channelName) {
      name = *_options.channelName;
    } else {
      throw FileFault("the file does not name its channel; give the channel's display name");
    }
    if (!common::isPlainPathComponent(name))
      throw FileFault(fmt::format("the display name \"{}\" cannot name a folder", name));
    return name;
  }

  std::string videoId() const {
    const auto& facts = _reader.facts();
    if (_options.video.id) {
      const auto& given = facts.videoId ? facts.videoId : facts.contentId;
      if (given && *given != *_options.video.id)
        throw FileFault(
            fmt::format("the file is of video {}, not of video {}", *given, *_options.video.id));
      return checkedVideoId(*_options.video.id, "the video id");
    }
    if (facts.videoId) return checkedVideoId(*facts.videoId, "video.id");
    if (facts.contentId) return checkedVideoId(*facts.contentId, "the comments' content_id");
    const std::string fileName = std::filesystem::path(_name).filename().string();
    return checkedVideoId(fileName.substr(0, fileName.find('.')), "the file name");
  }

  // The video's start: its own creation time, else the first comment's time less its offset.
  common::LocalTime videoStart() const {
    const auto& facts = _reader.facts();
    if (facts.createdAt) {
      const auto start = common::parseTimeText(*facts.createdAt);
      if (!start)
        throw chatfile::ChatFileError(
            _name, facts.videoAt,
            fmt::format("video.created_at \"{}\" is not a date and time", *facts.createdAt));
      return *start;
    }
    if (!facts.firstCreatedAt) return {};
    const auto first = common::parseTimeText(*facts.firstCreatedAt);
    if (!first)
      throw FileFault(fmt::format("the first comment's created_at \"{}\" is not a date and time",
                                  *facts.firstCreatedAt));
    return *first - std::chrono::seconds(static_cast<std::int64_t>(std::floor(facts.firstOffset)));
  }

  FileJobResult writeResults() {
    const auto& facts = _reader.facts();
    FileJobResult result;
    result.channelName = channelName();
    result.videoId = videoId();
    const auto start = videoStart();
    result.length =
        facts.length.value_or(static_cast<std::int64_t>(std::ceil(facts.largestOffset)));
    result.title = title();
    result.createdAt = createdAt();
    result.comments = static_cast<std::int64_t>(_reader.commentsRead());
    result.fileName = _name;

    _store.createChannelFolder(result.channelName);
    const EmoteCategories categories = _workers.categories();
    for (const auto& category : categories) {
      const std::string type = category->getType();
      _store.writeCategoryResults(result.channelName, result.videoId, type,
                                  _workers.rangesOf(*category), start, result.length);
      result.ranges.emplace_back(type, writtenLines(result, type));
    }
    // Like the ranges, the rest goes only where the video has a results folder.
    if (!categories.empty()) {
      _store.writeVideoInfo(result.channelName, result.videoId,
                            {result.title, result.createdAt, result.length, result.fileName});
      if (_activity)
        _store.writeVideoActivity(result.channelName, result.videoId,
                                  _activity->activity(categories, result.length));
    }
    return result;
  }

  std::vector<std::string> writtenLines(const FileJobResult& result,
                                        const std::string& type) const {
    const auto path = _store.channelFolder(result.channelName) / result.videoId / type /
                      results::ResultsStore::kResultsFileName;
    std::vector<std::string> lines;
    const auto text = common::readWholeFile(path).value_or("");
    for (std::size_t start = 0; start < text.size();) {
      const auto end = text.find('\n', start);
      lines.emplace_back(common::trim(std::string_view(text).substr(start, end - start)));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  chatfile::ChatFileReader _reader;
  const std::string _name;
  const FileJobOptions& _options;
  const results::ResultsStore& _store;
  std::optional<common::ChannelId> _channelId;
  std::uint64_t _batchPage = 0;              // the reader's page that the batch being filled is of
  std::optional<ActivityCounter> _activity;  // the workers count into it: it goes after them
  CategoryWorkers _workers;
};

}  // namespace

FileJobResult analyseChatFile(const std::filesystem::path& path, const std::string& name,
                              const FileJobOptions& options, const results::ResultsStore& store) {
  try {
    return FileJob(path, name, options, store).run();
  } catch (const chatfile::ChatFileError&) {
    throw;
  } catch (const FileJobStopped&) {
    throw;
  } catch (const std::exception& error) {
    throw chatfile::ChatFileError(name, std::nullopt, error.what());
  }
}

}  // namespace velorin::analysis
