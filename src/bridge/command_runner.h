#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velorin::bridge {

// Runs the calls of the pages on threads of its own, so that one page's slow calls never
// hold up another page's calls: each page runs at most `perPage` calls at once (its further
// calls wait, in order, in a queue of their own), and a thread is added whenever a call may
// start and no thread is free. The threads stay for later calls; their number never passes
// the most calls that were allowed to run at once.
class CommandRunner {
 public:
  using Page = const void*;

  explicit CommandRunner(std::size_t perPage);
  // Waits for the calls that are running; calls still waiting are dropped.
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Runs `call` for `page` now, or after the page's earlier calls have made room.
  void run(Page page, std::function<void()> call);
  // Drops the calls of `page` that have not started (the page has gone).
  void forget(Page page);

  // The number of threads made so far.
  std::size_t threadCount() const;

 private:
  struct Lane {
    std::deque<std::function<void()>> waiting;
    std::size_t running = 0;
  };

  void admit(Page page, Lane& lane);
  void work();

  const std::size_t _perPage;
  mutable std::mutex _mutex;
  std::condition_variable _readyChanged;
  std::map<Page, Lane> _lanes;
  std::deque<std::pair<Page, std::function<void()>>> _ready;  // admitted, waiting for a thread
  std::size_t _busy = 0;                                      // threads running a call
  bool _stopping = false;
  std::vector<std::thread> _threads;
};

}  // namespace velorin::bridge
