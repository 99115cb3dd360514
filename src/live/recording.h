#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/burst_detector.h"
#include "analysis/emote_category.h"
#include "analysis/range_list.h"
#include "apiclient/chat/live_chat.h"
#include "common/highlight_range.h"
#include "live/chat_record.h"

namespace velorin::live {

// A live stream as Helix lists it: what a recording needs to name its folder and count
// its offsets.
struct LiveStream {
  std::string channel_id;  // the broadcaster's user id
  std::string login;
  std::string display_name;  // names the channel's folder
  std::string stream_id;
  std::string started_at;  // RFC 3339, UTC
  std::int64_t started_ms = 0;
};

using Categories = std::vector<std::shared_ptr<const analysis::EmoteCategory>>;

// A stretch of the stream whose chat is missing, in seconds from the stream's start.
struct RecordingGap {
  double from = 0;
  double to = 0;
  std::string reason;
};

// The chat's activity per bucket of `step` seconds from `from` seconds into the stream: all
// messages analysed, and per category those that use at least one of its emotes.
struct RecordingActivity {
  std::int64_t from = 0;
  std::int64_t step = 10;
  std::vector<std::int64_t> total;
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> categories;
};

// What a recording tells as it goes, on the thread that feeds it.
class RecordingListener {
 public:
  virtual ~RecordingListener() = default;
  // A burst detector closed a range (a merge gives the merged range again).
  virtual void onRange(const LiveStream& stream, const std::string& category,
                       const common::HighlightRange& range) = 0;
  // The recording stopped for good (the disk is full, the file cannot be written).
  virtual void onStopped(const LiveStream& stream, const std::string& why) = 0;
};

// The folder of a stream's recording: `data/channels/<display name>/live/<stream id>/`.
// Throws std::invalid_argument when a name cannot be a path component.
std::filesystem::path recordingFolder(const std::filesystem::path& data, const LiveStream& stream);

// The recording of one live stream: every chat message goes, as it is taken, to
// "chat.jsonl" (one chat replay comment a line) and through the categories' burst
// detectors. Lines are kept in memory until `flush`, which the owner calls at least once a
// second, so a killed program loses at most the last second; a line cut by the kill stays
// alone on its line and readers skip it. Lines that fill `kWriteAt` bytes are written at
// once, so that a busy chat keeps reusing the same small buffers. Every gap in the chat (a
// reconnection) goes to "gaps.jsonl" at once. A recording started again for the same stream
// continues its file: the lines already there go through the detectors first.
//
// A write that fails (a full disk) stops the recording for good with a message; what was
// written stays as it is.
class Recording {
 public:
  Recording(const std::filesystem::path& data, LiveStream stream, const Categories& categories,
            RecordingListener& listener);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Takes one message; `receivedMs` stands in for the server's time when it gave none.
  void add(const apiclient::chat::LiveMessage& message, std::int64_t receivedMs);
  // Notes a gap in the chat, from the moment the connection was lost to its return.
  void addGap(std::int64_t fromMs, std::int64_t toMs, std::string_view reason);
  // Writes the lines taken since the last flush. False once the recording has stopped.
  bool flush();
  // Writes the lines taken so far and notes when and why the recording paused (recording
  // was turned off, the program ends): when the stream is recorded again, the stretch from
  // then on is a gap.
  void pause(std::int64_t atMs, std::string_view why);
  // When this recording continues an earlier one of the stream, notes the stretch since it
  // paused (or, without a note, since its last line: the program was killed) as a gap up to
  // `nowMs`.
  void noteResumed(std::int64_t nowMs);

  bool stopped() const { return _stopped; }
  const LiveStream& stream() const { return _stream; }
  const std::filesystem::path& folder() const { return _folder; }
  std::int64_t messages() const { return _messages; }
  // The ranges found so far, per category in the order given.
  std::vector<std::pair<std::string, std::vector<common::HighlightRange>>> ranges() const;
  // The gaps noted so far, those of earlier runs included.
  std::vector<RecordingGap> gaps() const;
  // The activity of the last `seconds` seconds (at most the last hour) up to the latest
  // message.
  RecordingActivity activity(std::int64_t seconds) const;

  // Activity buckets, in seconds, and the longest stream they cover (a week).
  static constexpr std::int64_t kBucketSeconds = 10;
  static constexpr std::int64_t kLongestStream = 7 * 24 * 3600;
  // Activity buckets kept in memory: an hour's.
  static constexpr std::int64_t kKeptBuckets = 3600 / kBucketSeconds;
  // Unwritten lines this long are written without waiting for `flush`.
  static constexpr std::size_t kWriteAt = 64 * 1024;

 private:
  class Detection;

  void resume();
  void detect(std::string_view createdAt, std::int64_t timeMs, std::string_view body,
              std::string_view sender, bool tell);
  void readGaps();
  void readPause();
  // Counts one message in `counts`, a list of the kept buckets; called with the pending
  // lock held.
  void countIn(std::deque<std::int64_t>& counts, std::int64_t bucket) const;
  bool writeAll(int fd, std::string_view bytes);
  void stop(const std::string& why);

  const LiveStream _stream;
  const std::filesystem::path _folder;
  RecordingListener& _listener;
  std::vector<std::unique_ptr<Detection>> _detections;  // the feeding thread's only
  int _chat = -1;                                       // chat.jsonl, appended to
  std::atomic<bool> _stopped{false};
  std::atomic<std::int64_t> _messages{0};

  // The feeding thread's only: the time texts and the lines of the messages taken.
  TimeTexts _times;
  CommentLines _lines;

  mutable std::mutex _pendingLock;  // the lines not yet written, and the ranges
  std::string _pending;
  // Messages analysed per activity bucket, the newest `kKeptBuckets` of them from
  // `_firstBucket` on.
  std::deque<std::int64_t> _total;
  std::int64_t _firstBucket = 0;
  std::vector<RecordingGap> _gaps;
  // Since when and why the chat went unrecorded, when this continues an earlier recording.
  struct Pause {
    std::int64_t fromMs = 0;
    std::string reason;
  };
  std::optional<Pause> _paused;  // the feeding thread's only
  std::mutex _writeLock;         // one writer of the file at a time
  std::string _writing;          // the lines being written, under the write lock
};

}  // namespace velorin::live
