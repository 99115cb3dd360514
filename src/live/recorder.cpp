/*
 * Moves chat messages from the connection's callbacks through a bounded queue to one recording
 * thread, and keeps the map of running recordings. A callback pairs each message with its
 * recording under `_lock`; the recording thread swaps the whole queue out and adds the messages
 * with the lock released. Taken messages travel back through `_done` to be freed by a later
 * callback. Finishing a recording removes it from the map first, then waits for its queued
 * messages before pausing it.
 */
#include "live/recorder.h"

#include <utility>

#include "common/console.h"
#include "common/unicode.h"

namespace velorin::live {

Recorder::Recorder(Options options, RecordingListener& listener)
    : _options(std::move(options)),
      _listener(listener),
      _recorder([this] { recordLoop(); }),
      _chat(_options.server, *this, _options.login, _options.pauses, _options.join_rate) {
  {
    // Room for as many messages as may wait, so that handing them over never moves them.
    const std::lock_guard lock(_lock);
    for (auto* handed : {&_handed, &_done, &_freeing})
      handed->reserve(kMostWaiting);
  }
  _chat.start();
}

Recorder::~Recorder() {
  // The chat stops while the recording thread still runs, so a callback waiting for room in the
  // queue can still get it.
  _chat.stop();
  {
    const std::lock_guard lock(_lock);
    _ending = true;
  }
  _wake.notify_all();
  _recorder.join();
  const auto now = _options.clock();
  for (const auto& [login, recording] : _recordings)
    recording->pause(now, "the program was not running");
}

void Recorder::record(const LiveStream& stream, const Categories& categories) {
  const auto login = common::toLowerCase(stream.login);
  {
    const std::lock_guard lock(_lock);
    if (_recordings.contains(login)) return;
  }
  auto recording = std::make_shared<Recording>(_options.data, stream, categories, _listener);
  recording->noteResumed(_options.clock());
  common::printLine("Recording the live chat of {} into {}", stream.display_name,
                    recording->folder().string());
  {
    const std::lock_guard lock(_lock);
    // In the map before the channel is joined, so that its first messages find their recording.
    _recordings.emplace(login, std::move(recording));
  }
  _chat.join(login);
}

std::optional<std::filesystem::path> Recorder::finish(const std::string& login,
                                                      std::string_view why) {
  std::shared_ptr<Recording> recording;
  {
    const std::lock_guard lock(_lock);
    const auto found = _recordings.find(common::toLowerCase(login));
    if (found == _recordings.end()) return std::nullopt;
    recording = std::move(found->second);
    // From here on no new message can reach the recording; those already queued hold their own
    // share of it.
    _recordings.erase(found);
  }
  _chat.leave(login);
  // Needs `_lock` free, as the recording thread takes it to count its batch. Pausing earlier would
  // put queued messages after the pause.
  awaitTaken();
  recording->pause(_options.clock(), why);
  return recording->folder();
}

std::vector<std::shared_ptr<const Recording>> Recorder::recordings() const {
  const std::lock_guard lock(_lock);
  std::vector<std::shared_ptr<const Recording>> all;
  for (const auto& [login, recording] : _recordings)
    all.push_back(recording);
  return all;
}

void Recorder::onMessage(apiclient::chat::LiveMessage message) {
  // The time now stands in for the server's only when the line had none.
  const auto receivedMs = message.sent_ms ? 0 : _options.clock();
  {
    std::unique_lock lock(_lock);
    const auto found = _recordings.find(message.channel);
    if (found == _recordings.end()) return;
    _taken.wait(lock, [this] { return _handed.size() < kMostWaiting || _ending; });
    _handed.push_back({found->second, std::move(message), receivedMs});
    ++_handedCount;
    // Wakes at exactly two sizes, so once for each: the 1st message when the thread is idle, the
    // 256th when it is gathering. The 2nd to 255th wake nobody.
    if ((_recorderIdle && _handed.size() == 1) || _handed.size() == kBatch) _wake.notify_one();
    if (_done.empty()) return;
    // `_freeing` is empty here, so the swap empties `_done` for the next batch; the messages are
    // then freed outside the lock.
    _freeing.swap(_done);
  }
  _freeing.clear();
}

void Recorder::onConnected() {
  std::vector<std::shared_ptr<Recording>> gapped;
  std::int64_t from = 0;
  std::string reason;
  {
    const std::lock_guard lock(_lock);
    if (!_lostSince) return;
    // Cleared as it is read, so one loss gives one gap.
    from = *std::exchange(_lostSince, std::nullopt);
    reason = std::move(_lostBecause);
    for (const auto& [login, recording] : _recordings)
      gapped.push_back(recording);
  }
  const auto to = _options.clock();
  for (const auto& recording : gapped)
    recording->addGap(from, to, reason);
}

void Recorder::onDisconnected(const std::string& reason) {
  common::printLine("Live chat connection lost ({}); connecting again", reason);
  const std::lock_guard lock(_lock);
  // Lost at 1000, failed again at 4000, connected at 9000: the gap runs from 1000 to 9000, with
  // the first reason.
  if (_lostSince) return;  // still the same gap
  _lostSince = _options.clock();
  _lostBecause = reason;
}

void Recorder::onCaughtUp() {
  const std::lock_guard lock(_lock);
  // With nothing queued the flag would stay set and cut short the gathering of the next batch.
  if (_handed.empty()) return;
  _caughtUp = true;
  _wake.notify_one();
}

void Recorder::recordLoop() {
  std::vector<Handed> batch;
  batch.reserve(kMostWaiting);
  auto lastFlush = std::chrono::steady_clock::now();
  std::unique_lock lock(_lock);
  while (true) {
    if (_handed.empty() && !_ending) {
      _recorderIdle = true;
      // Also ends when the next flush is due, so a quiet chat is still flushed; the batch is then
      // empty.
      _wake.wait_until(lock, lastFlush + _options.flush_interval,
                       [this] { return !_handed.empty() || _ending; });
      _recorderIdle = false;
    }
    // A batch begun gathers a while longer while the chat still sends, so that a busy chat
    // wakes this thread once a batch rather than once a message.
    if (!_handed.empty() && _handed.size() < kBatch && !_ending && _awaiting == 0 && !_caughtUp)
      _wake.wait_for(lock, _options.batch_wait, [this] {
        return _handed.size() >= kBatch || _ending || _awaiting > 0 || _caughtUp;
      });
    // Left only with an empty queue, so messages still waiting at the end are recorded.
    if (_handed.empty() && _ending) return;
    batch.swap(_handed);
    _caughtUp = false;
    lock.unlock();
    _taken.notify_all();  // room for more
    for (auto& handed : batch)
      handed.recording->add(handed.message, handed.receivedMs);
    const auto count = batch.size();
    // Called unlocked: it takes `_lock` itself.
    flushWhenDue(lastFlush);
    lock.lock();
    // Counted after the messages are added, since `awaitTaken` relies on that.
    _takenCount += count;
    _taken.notify_all();
    // The batch goes back to the connection's thread, unless the one before is still there.
    if (_done.empty()) {
      _done.swap(batch);
      continue;
    }
    lock.unlock();
    batch.clear();
    lock.lock();
  }
}

void Recorder::flushWhenDue(std::chrono::steady_clock::time_point& last) {
  const auto now = std::chrono::steady_clock::now();
  if (now - last < _options.flush_interval) return;
  last = now;
  // The copied shares let the flushing run without the lock and keep a recording alive if it is
  // finished meanwhile.
  std::vector<std::shared_ptr<Recording>> recordings;
  {
    const std::lock_guard lock(_lock);
    for (const auto& [login, recording] : _recordings)
      recordings.push_back(recording);
  }
  for (const auto& recording : recordings)
    recording->flush();
}

void Recorder::awaitTaken() {
  // The recording thread itself (a listener that finishes a recording) has taken them.
  if (std::this_thread::get_id() == _recorder.get_id()) return;
  std::unique_lock lock(_lock);
  // Fixed now, so later messages of other channels do not prolong the wait: with 500 handed over,
  // it ends once 500 or more are taken.
  const auto handed = _handedCount;
  ++_awaiting;  // the batch being gathered goes at once
  _wake.notify_one();
  _taken.wait(lock, [&] { return _takenCount >= handed; });
  --_awaiting;
}

}  // namespace velorin::live
