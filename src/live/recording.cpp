/*
 * Turns the chat of one live stream into lines of a file and, on the way, into highlight ranges,
 * activity counts and noted gaps. A message becomes a line in `_pending`, then passes through
 * `detect` into one Detection per category; `flush` later moves the pending lines to disk. Two
 * locks divide the work: `_pendingLock` guards what readers on other threads see, `_writeLock` the
 * writing itself, and where both are held the write lock is taken first. Constructing the object
 * replays what an earlier run wrote, and the first failed write ends the recording for good.
 */
#include "live/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "analysis/comment_filter.h"
#include "common/console.h"
#include "common/files.h"
#include "live/chat_record.h"
#include "results/results_store.h"

namespace velorin::live {

namespace fs = std::filesystem;
namespace json = boost::json;

// One category's burst detector with the ranges it recorded.
class Recording::Detection final : public analysis::RangeSink {
 public:
  // The initialisers use the member `_category`, as the parameter has been moved from by then. The
  // detector gets this object as its sink, so the ranges it finds come back through `addTimestamp`
  // and `replaceLastTimestamp`.
  Detection(std::shared_ptr<const analysis::EmoteCategory> category, Recording& recording)
      : _category(std::move(category)), _recording(recording), _detector(*_category, *this) {}

  void handle(std::string_view createdAt, std::string_view body, bool tell,
              std::optional<std::int64_t> bucket) {
    // Set before the detector runs, because the sink methods it calls read this flag to decide
    // whether the listener hears of a range.
    _tell = tell;
    // A time that does not read cannot come from the chat server's tags; the message only
    // goes unseen by the detector.
    (void)_detector.handle(createdAt, body);
    // The lock is taken only once the detector is done: its callbacks lock the same mutex, which
    // is not recursive, so holding it around `_detector.handle` would deadlock.
    if (bucket && _detector.tookEmoteMessage()) {
      const std::lock_guard lock(_recording._pendingLock);
      _recording.countIn(_counts, *bucket);
    }
  }

  void addTimestamp(const common::HighlightRange& range) override {
    {
      // The lock covers the list alone and is released before the listener is told, so a listener
      // may ask the recording for its ranges from within the call.
      const std::lock_guard lock(_recording._pendingLock);
      _ranges.push_back(range);
    }
    if (_tell) _recording._listener.onRange(_recording._stream, _category->getType(), range);
  }
  void replaceLastTimestamp(const common::HighlightRange& range) override {
    {
      // Swaps the newest range for its merged form by dropping it here and letting `addTimestamp`
      // append and announce the new one. That method locks for itself, so this lock must end
      // first.
      const std::lock_guard lock(_recording._pendingLock);
      if (!_ranges.empty()) _ranges.pop_back();
    }
    addTimestamp(range);
  }

  std::string type() const { return _category->getType(); }
  // Read under the recording's pending lock.
  const std::vector<common::HighlightRange>& ranges() const { return _ranges; }
  // For `detect`, which cuts old buckets off the front; the caller holds the pending lock.
  std::deque<std::int64_t>& counts() { return _counts; }
  const std::deque<std::int64_t>& counts() const { return _counts; }

 private:
  std::shared_ptr<const analysis::EmoteCategory> _category;
  Recording& _recording;
  analysis::BurstDetector _detector;
  std::vector<common::HighlightRange> _ranges;
  std::deque<std::int64_t> _counts;  // emote messages per kept activity bucket
  // False while old lines are replayed, so that ranges found in them are kept but not announced
  // again.
  bool _tell = true;
};

namespace {

const fs::path CHAT_FILE = "chat.jsonl";
const fs::path GAPS_FILE = "gaps.jsonl";
const fs::path STREAM_FILE = "stream.json";
const fs::path PAUSE_FILE = "paused.json";

// A used-up quota reads the same as a full disk, since the remedy for the user is the same; other
// errors get the system's own text.
std::string describeWriteError(int error) {
  if (error == ENOSPC || error == EDQUOT) return "the disk is full";
  return std::strerror(error);
}

json::object streamRecord(const LiveStream& stream) {
  return {{"channel_id", stream.channel_id},
          {"login", stream.login},
          {"display_name", stream.display_name},
          {"stream_id", stream.stream_id},
          {"started_at", stream.started_at}};
}

}  // namespace

// Both names come from outside and become folders, so each is checked before any path is built.
// Display name "Foo" and stream "42" give data/channels/Foo/live/42.
fs::path recordingFolder(const fs::path& data, const LiveStream& stream) {
  for (const auto* name : {&stream.display_name, &stream.stream_id})
    if (!common::isPlainPathComponent(*name))
      throw std::invalid_argument("\"" + *name + "\" cannot name a folder");
  return data / "channels" / stream.display_name / results::ResultsStore::kLiveFolderName /
         stream.stream_id;
}

// The order of the steps matters. Gaps are read before `resume`, which needs them to date the last
// known moment, and the pause note after it, because a note is more exact than the time `resume`
// infers and replaces it. The chat file is opened last, so a throw from an earlier step leaves no
// descriptor behind.
Recording::Recording(const fs::path& data, LiveStream stream, const Categories& categories,
                     RecordingListener& listener)
    : _stream(std::move(stream)), _folder(recordingFolder(data, _stream)), _listener(listener) {
  for (const auto& category : categories)
    _detections.push_back(std::make_unique<Detection>(category, *this));
  fs::create_directories(_folder);
  // Written by the first run only; a continued recording leaves the existing record as it is.
  if (!fs::exists(_folder / STREAM_FILE))
    common::writeFileAtomically(_folder / STREAM_FILE, json::serialize(streamRecord(_stream)));
  readGaps();
  resume();
  readPause();
  _chat = ::open((_folder / CHAT_FILE).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (_chat < 0)
    throw std::system_error(errno, std::generic_category(),
                            "cannot open " + (_folder / CHAT_FILE).string());
}

Recording::~Recording() {
  // Lines still in memory would be lost with the object, so they go out while the descriptor is
  // open.
  flush();
  if (_chat >= 0) ::close(_chat);
}

// The lines of an earlier run go through the detectors again, so that the ranges cover the
// whole stream. A line that a kill cut short is left alone on its line.
void Recording::resume() {
  if (!fs::is_regular_file(_folder / CHAT_FILE)) return;
  const auto text = common::readWholeFile(_folder / CHAT_FILE);
  if (!text || text->empty()) return;
  std::string_view rest = *text;
  std::int64_t lines = 0;
  std::int64_t lastMs = _stream.started_ms;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    // What follows the last newline is a line cut short. It stays in `rest`, which the end of the
    // method looks at.
    if (end == std::string_view::npos) break;
    const auto line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    boost::system::error_code error;
    const auto value = json::parse(line, error);
    if (error || !value.is_object()) continue;
    const auto* createdAt = value.as_object().if_contains("created_at");
    const auto* offset = value.as_object().if_contains("content_offset_seconds");
    const auto* message = value.as_object().if_contains("message");
    const auto* body =
        message && message->is_object() ? message->as_object().if_contains("body") : nullptr;
    // Without a time and a text there is nothing to detect, so the line is passed over and not
    // counted in `_messages`.
    if (!createdAt || !createdAt->is_string() || !body || !body->is_string()) continue;
    const auto* commenter = value.as_object().if_contains("commenter");
    const auto* sender = commenter && commenter->is_object()
                             ? commenter->as_object().if_contains("display_name")
                             : nullptr;
    // The offset is turned back into a clock time: 12.5 seconds in a stream started at 1,000,000
    // ms gives 1,012,500. A line without an offset is placed at the stream's start.
    const std::int64_t timeMs =
        offset && offset->is_number()
            ? _stream.started_ms + static_cast<std::int64_t>(offset->to_number<double>() * 1000)
            : _stream.started_ms;
    detect(createdAt->as_string(), timeMs, body->as_string(),
           sender && sender->is_string() ? std::string_view(sender->as_string()) : "", false);
    lastMs = timeMs;
    ++lines;
  }
  _messages = lines;
  // What a gap noted before covers was not lost since.
  for (const auto& gap : _gaps)
    lastMs = std::max(lastMs, _stream.started_ms + static_cast<std::int64_t>(gap.to * 1000));
  // A file without one usable line gives no moment to count from, so no interruption is assumed.
  if (lines > 0) _paused = Pause{lastMs, "the recording was interrupted"};
  // The newline goes out ahead of the next message and closes the cut line, which would otherwise
  // swallow that message too.
  if (!rest.empty()) _pending = "\n";
  common::printLine("Recording of {} continues {} after {} messages", _stream.display_name,
                    (_folder / CHAT_FILE).string(), lines);
}

void Recording::readGaps() {
  const auto text = common::readWholeFile(_folder / GAPS_FILE);
  if (!text) return;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const auto line = rest.substr(0, end);
    // Unlike `resume`, this also tries a last line without a newline: it is taken whole, and the
    // rest becomes empty, which ends the loop. If it was cut short it fails to parse and is
    // skipped.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    boost::system::error_code error;
    const auto value = json::parse(line, error);
    if (error || !value.is_object()) continue;
    const auto& gap = value.as_object();
    const auto* from = gap.if_contains("from_offset");
    const auto* to = gap.if_contains("to_offset");
    const auto* reason = gap.if_contains("reason");
    if (!from || !to || !from->is_number() || !to->is_number()) continue;
    _gaps.push_back({from->to_number<double>(), to->to_number<double>(),
                     reason && reason->is_string() ? std::string(reason->as_string()) : ""});
  }
}

// The note of a recording that paused: when and why.
void Recording::readPause() {
  const auto text = common::readWholeFile(_folder / PAUSE_FILE);
  if (!text) return;
  boost::system::error_code error;
  const auto value = json::parse(*text, error);
  if (error || !value.is_object()) return;
  const auto* at = value.as_object().if_contains("at_ms");
  const auto* reason = value.as_object().if_contains("reason");
  // A note lacking either part is ignored, which leaves standing whatever `resume` put in
  // `_paused`.
  if (!at || !at->is_int64() || !reason || !reason->is_string()) return;
  _paused = Pause{at->as_int64(), std::string(reason->as_string())};
}

void Recording::pause(std::int64_t atMs, std::string_view why) {
  // A recording that has stopped, or stops on this very write, gets no note. The lines go first,
  // so the note does not claim a pause ahead of chat that is not yet on disk.
  if (!flush()) return;
  try {
    common::writeFileAtomically(_folder / PAUSE_FILE,
                                json::serialize(json::object{{"at_ms", atMs}, {"reason", why}}));
  } catch (const std::exception& error) {
    // Without the note, the next recording counts the gap from the last line.
    common::printLine("Recording of {}: the pause cannot be noted: {}", _stream.display_name,
                      error.what());
  }
}

// Works once: the exchange empties `_paused`, so a second call does nothing. A `nowMs` not later
// than the pause adds no gap, but the note still goes.
void Recording::noteResumed(std::int64_t nowMs) {
  const auto paused = std::exchange(_paused, std::nullopt);
  if (!paused) return;
  if (nowMs > paused->fromMs) addGap(paused->fromMs, nowMs, paused->reason);
  // Removed after the gap is written, so a kill between the two repeats the gap at the next start
  // instead of losing it. Left in place, the note would date a later interruption from this old
  // pause.
  std::error_code ignored;
  fs::remove(_folder / PAUSE_FILE, ignored);
}

// Every message counts towards the activity; those the analysis of a VOD would skip (long
// texts, "!" commands, known bots) go unseen by the detectors, as in the analysis.
void Recording::detect(std::string_view createdAt, std::int64_t timeMs, std::string_view body,
                       std::string_view sender, bool tell) {
  // A text rejected here leaves before `_total` is touched, so the totals hold analysed messages
  // only; `_messages` is raised by `add` and `resume` instead.
  if (!analysis::isAnalysedText(body, sender)) return;
  // A message sent before the stream's start counts as second 0. Second 125 falls in bucket 12.
  const auto second = std::max<std::int64_t>(0, (timeMs - _stream.started_ms) / 1000);
  std::optional<std::int64_t> bucket;
  // Past the longest stream the bucket stays empty: the detectors still see the message, but a
  // stray time cannot make `countIn` grow the lists without bound.
  if (second <= kLongestStream) bucket = second / kBucketSeconds;
  if (bucket) {
    const std::lock_guard lock(_pendingLock);
    countIn(_total, *bucket);
    // Only the newest buckets are kept: the pages show the last 30 minutes, and the
    // results of the whole stream come from its file.
    const auto kept = static_cast<std::size_t>(kKeptBuckets);
    // Index 0 of each list means `_firstBucket`, so the total, the categories' lists and
    // `_firstBucket` must move together under one lock. From bucket 0, a message in bucket 362
    // makes 363 entries; three are dropped and `_firstBucket` becomes 3. A category's list may be
    // shorter than the cut, hence the `min`.
    if (_total.size() > kept) {
      const auto dropped = _total.size() - kept;
      _total.erase(_total.begin(), _total.begin() + static_cast<std::ptrdiff_t>(dropped));
      for (const auto& detection : _detections) {
        auto& counts = detection->counts();
        counts.erase(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(dropped, counts.size())));
      }
      _firstBucket += static_cast<std::int64_t>(dropped);
    }
  }
  // Outside the lock, because `handle` takes it again.
  for (const auto& detection : _detections)
    detection->handle(createdAt, body, tell, bucket);
}

void Recording::countIn(std::deque<std::int64_t>& counts, std::int64_t bucket) const {
  if (bucket < _firstBucket) return;  // older than the buckets kept
  // With `_firstBucket` 3, bucket 12 is index 9 and the list grows to ten entries, the new ones
  // zero. Lists grow only when they count something, so their lengths differ and readers take a
  // missing tail as zeros.
  const auto index = static_cast<std::size_t>(bucket - _firstBucket);
  if (counts.size() <= index) counts.resize(index + 1);
  ++counts[index];
}

void Recording::add(const apiclient::chat::LiveMessage& message, std::int64_t receivedMs) {
  if (_stopped) return;
  const auto timeMs = message.sent_ms.value_or(receivedMs);
  const auto createdAt = _times.text(timeMs);
  const auto line = _lines.line(message, _stream.started_ms, timeMs, createdAt);
  bool full = false;
  {
    const std::lock_guard lock(_pendingLock);
    _pending += line;
    _pending += '\n';
    // Only remembered here: `flush` locks `_pendingLock` itself and so has to wait until this
    // block is left.
    full = _pending.size() >= kWriteAt;
  }
  ++_messages;
  detect(createdAt, timeMs, message.text,
         message.display_name.empty() ? message.login : message.display_name, true);
  if (full) flush();
}

// The gap enters memory before the file, so `gaps` shows it even when the file cannot be opened,
// which stops the recording. Offsets are seconds from the start: 12,500 ms in becomes 12.5.
void Recording::addGap(std::int64_t fromMs, std::int64_t toMs, std::string_view reason) {
  const json::object gap{{"from", timeText(fromMs)},
                         {"to", timeText(toMs)},
                         {"from_offset", static_cast<double>(fromMs - _stream.started_ms) / 1000.0},
                         {"to_offset", static_cast<double>(toMs - _stream.started_ms) / 1000.0},
                         {"reason", reason}};
  const auto line = json::serialize(gap) + "\n";
  {
    const std::lock_guard lock(_pendingLock);
    _gaps.push_back({static_cast<double>(fromMs - _stream.started_ms) / 1000.0,
                     static_cast<double>(toMs - _stream.started_ms) / 1000.0, std::string(reason)});
  }
  const int fd =
      ::open((_folder / GAPS_FILE).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return stop(describeWriteError(errno));
  const std::lock_guard lock(_writeLock);
  writeAll(fd, line);
  ::close(fd);
}

bool Recording::flush() {
  if (_stopped) return false;
  // Held for the whole write, so lines keep their order and `_writing` has one user. The pending
  // lock is held only for the swap, so a slow disk does not hold up `add`. Swapping and clearing
  // hand the two buffers back and forth with their capacity.
  const std::lock_guard writing(_writeLock);
  {
    const std::lock_guard lock(_pendingLock);
    _writing.swap(_pending);
  }
  const bool written = _writing.empty() || writeAll(_chat, _writing);
  // Cleared after a failure as well: the recording has stopped by then and the lines are not tried
  // again.
  _writing.clear();
  return written;
}

// The callers hold the write lock. A write may take only part of the bytes: of 1000, if 600 go
// out, the loop comes back with the other 400. An interrupted call is repeated, and one that
// writes nothing counts as a full disk, since looping on it might not end.
bool Recording::writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      stop(describeWriteError(written < 0 ? errno : ENOSPC));
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void Recording::stop(const std::string& why) {
  // The exchange lets one caller through, so the listener hears of the stop once. A failed write
  // arrives here with the write lock held; the flag is already set when the listener runs, so a
  // `flush` from there returns at once instead of waiting for that lock.
  if (_stopped.exchange(true)) return;
  common::printLine("Recording of {} stopped: {} ({}); what was written stays",
                    _stream.display_name, why, _folder.string());
  _listener.onStopped(_stream, why);
}

std::vector<std::pair<std::string, std::vector<common::HighlightRange>>> Recording::ranges() const {
  std::vector<std::pair<std::string, std::vector<common::HighlightRange>>> all;
  // The lists are copied under the lock, so the caller can read them while the feeding thread goes
  // on.
  const std::lock_guard lock(_pendingLock);
  for (const auto& detection : _detections)
    all.emplace_back(detection->type(), detection->ranges());
  return all;
}

std::vector<RecordingGap> Recording::gaps() const {
  const std::lock_guard lock(_pendingLock);
  return _gaps;
}

// Cuts the newest buckets out of those kept. With 360 kept from bucket 40, 1800 seconds want 180,
// so 180 are skipped and `from` is (40 + 180) * 10 = 2200. Fewer than ten seconds still give one
// bucket, and with nothing counted the lists are empty.
RecordingActivity Recording::activity(std::int64_t seconds) const {
  const std::lock_guard lock(_pendingLock);
  RecordingActivity activity;
  activity.step = kBucketSeconds;
  const auto kept = static_cast<std::int64_t>(_total.size());
  const auto wanted = std::max<std::int64_t>(1, seconds / kBucketSeconds);
  const auto skipped = std::max<std::int64_t>(0, kept - wanted);  // kept, but too old
  activity.from = (_firstBucket + skipped) * kBucketSeconds;
  // Each part has the length of the total's window and starts as zeros, so a category whose list
  // ends early still lines up with the total, bucket for bucket.
  const auto window = [&](const std::deque<std::int64_t>& counts) {
    std::vector<std::int64_t> part(static_cast<std::size_t>(kept - skipped), 0);
    for (auto index = skipped; index < kept && index < static_cast<std::int64_t>(counts.size());
         ++index)
      part[static_cast<std::size_t>(index - skipped)] = counts[static_cast<std::size_t>(index)];
    return part;
  };
  activity.total = window(_total);
  for (const auto& detection : _detections)
    activity.categories.emplace_back(detection->type(), window(detection->counts()));
  return activity;
}

}  // namespace velorin::live
