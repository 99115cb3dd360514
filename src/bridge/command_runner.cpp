#include "bridge/command_runner.h"

#include <algorithm>

namespace velorin::bridge {

CommandRunner::CommandRunner(std::size_t perPage) : _perPage(std::max<std::size_t>(perPage, 1)) {}

CommandRunner::~CommandRunner() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(_mutex);
    _stopping = true;
    _ready.clear();
    _lanes.clear();
    threads = std::move(_threads);
  }
  _readyChanged.notify_all();
  for (auto& thread : threads)
    thread.join();
}

void CommandRunner::run(Page page, std::function<void()> call) {
  const std::lock_guard lock(_mutex);
  if (_stopping) return;
  Lane& lane = _lanes[page];
  lane.waiting.push_back(std::move(call));
  admit(page, lane);
}

void CommandRunner::forget(Page page) {
  const std::lock_guard lock(_mutex);
  const auto found = _lanes.find(page);
  if (found == _lanes.end()) return;
  found->second.waiting.clear();
  if (found->second.running == 0) _lanes.erase(found);
}

std::size_t CommandRunner::threadCount() const {
  const std::lock_guard lock(_mutex);
  return _threads.size();
}

// Under the lock. Every admitted call has a free thread: threads that run no call are at
// least as many as the calls waiting for one.
void CommandRunner::admit(Page page, Lane& lane) {
  while (lane.running < _perPage && !lane.waiting.empty()) {
    _ready.emplace_back(page, std::move(lane.waiting.front()));
    lane.waiting.pop_front();
    ++lane.running;
    if (_threads.size() - _busy < _ready.size()) _threads.emplace_back([this] { work(); });
    _readyChanged.notify_one();
  }
}

void CommandRunner::work() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _readyChanged.wait(lock, [this] { return _stopping || !_ready.empty(); });
    if (_stopping) return;
    auto [page, call] = std::move(_ready.front());
    _ready.pop_front();
    ++_busy;
    lock.unlock();
    call();
    call = nullptr;  // whatever the call holds goes before the lock is taken again
    lock.lock();
    --_busy;
    const auto lane = _lanes.find(page);
    if (lane == _lanes.end()) continue;  // stopping
    --lane->second.running;
    admit(page, lane->second);
    if (lane->second.running == 0 && lane->second.waiting.empty()) _lanes.erase(lane);
  }
}

}  // namespace velorin::bridge
