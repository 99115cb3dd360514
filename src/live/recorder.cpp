#include "live/recorder.h"

#include <utility>

#include "common/console.h"
#include "common/unicode.h"

namespace velorin::live {

Recorder::Recorder(Options options, RecordingListener& listener)
    : _options(std::move(options)),
      _listener(listener),
      _flusher([this] { flushLoop(); }),
      _chat(_options.server, *this, _options.login, _options.pauses, _options.join_rate) {
  _chat.start();
}

Recorder::~Recorder() {
  _chat.stop();
  {
    const std::lock_guard lock(_lock);
    _ending = true;
  }
  _wake.notify_all();
  _flusher.join();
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
    _recordings.erase(found);
  }
  _chat.leave(login);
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

void Recorder::onMessage(const apiclient::chat::LiveMessage& message) {
  std::shared_ptr<Recording> recording;
  {
    const std::lock_guard lock(_lock);
    const auto found = _recordings.find(message.channel);
    if (found == _recordings.end()) return;
    recording = found->second;
  }
  recording->add(message, _options.clock());
}

void Recorder::onConnected() {
  std::vector<std::shared_ptr<Recording>> gapped;
  std::int64_t from = 0;
  std::string reason;
  {
    const std::lock_guard lock(_lock);
    if (!_lostSince) return;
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
  if (_lostSince) return;  // still the same gap
  _lostSince = _options.clock();
  _lostBecause = reason;
}

void Recorder::flushLoop() {
  std::unique_lock lock(_lock);
  while (!_wake.wait_for(lock, _options.flush_interval, [this] { return _ending; })) {
    const auto recordings = _recordings;
    lock.unlock();
    for (const auto& [login, recording] : recordings)
      recording->flush();
    lock.lock();
  }
}

}  // namespace velorin::live
