#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apiclient/chat/live_chat.h"
#include "live/recording.h"

namespace velorin::live {

// Records the live chat of any number of streams over one chat connection: joins each
// stream's channel, hands its messages to its `Recording`, and notes every reconnection as a
// gap in each recording.
//
// The connection's thread only reads and takes the lines apart: it hands the messages over
// in batches to the recording thread, which writes them, runs them through the detectors
// and flushes every recording once a second. The two keep the messages' order; a chat that
// comes faster than the recording thread can take it holds up the connection's reading once
// `kMostWaiting` messages wait, so that what a kill loses stays small.
class Recorder : private apiclient::chat::LiveChatListener {
 public:
  struct Options {
    std::filesystem::path data;
    apiclient::chat::ChatServer server;
    apiclient::chat::LiveChat::Login login;
    apiclient::chat::LiveChat::Pauses pauses;
    // The time now in milliseconds since the epoch.
    std::function<std::int64_t()> clock;
    std::chrono::milliseconds flush_interval{1000};
    apiclient::chat::LiveChat::Rate join_rate;
    // How long a batch begun waits for more messages while the chat still sends: a busy
    // chat wakes the recording thread once a batch rather than once a message. A batch
    // goes at once when the connection has caught up with what the server sent.
    std::chrono::milliseconds batch_wait{5};
  };

  Recorder(Options options, RecordingListener& listener);
  // Ends the chat, then pauses (the program was not running) and closes every recording.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts (or, for a stream recorded before, continues) the recording of a live stream and
  // joins its channel. A stream already recorded is left as it is.
  void record(const LiveStream& stream, const Categories& categories);
  // Ends the recording of a channel (its login) for the reason `why`: the last lines are
  // written, the pause is noted, the channel is left. The recording's folder, or nothing
  // when none ran.
  std::optional<std::filesystem::path> finish(const std::string& login, std::string_view why);

  // The recordings running, for the pages and the terminal.
  std::vector<std::shared_ptr<const Recording>> recordings() const;

  // Messages handed over and not yet taken by the recording thread, at most.
  static constexpr std::size_t kMostWaiting = 4096;
  // Messages that make a batch worth waking the recording thread for at once; fewer wait
  // up to `Options::batch_wait` for more, unless the connection has caught up.
  static constexpr std::size_t kBatch = 256;

 private:
  // A message on its way from the connection's thread to its recording.
  struct Handed {
    std::shared_ptr<Recording> recording;
    apiclient::chat::LiveMessage message;
    std::int64_t receivedMs = 0;
  };

  void onMessage(apiclient::chat::LiveMessage message) override;
  void onConnected() override;
  void onDisconnected(const std::string& reason) override;
  void onCaughtUp() override;
  void recordLoop();
  // Flushes every recording when the flush interval has passed since `last`.
  void flushWhenDue(std::chrono::steady_clock::time_point& last);
  // Waits until the recording thread has taken every message handed over so far (at once on
  // that thread).
  void awaitTaken();

  const Options _options;
  RecordingListener& _listener;

  mutable std::mutex _lock;
  std::condition_variable _wake;   // the recording thread: messages, or the end
  std::condition_variable _taken;  // a batch taken: room for more, and the count grew
  bool _ending = false;
  std::map<std::string, std::shared_ptr<Recording>> _recordings;  // by login
  std::optional<std::int64_t> _lostSince;                         // connection lost then
  std::string _lostBecause;
  std::vector<Handed> _handed;  // waiting for the recording thread
  // Taken by their recordings, back for the connection's thread to free: what a thread
  // allocates, it frees, so that its allocator keeps reusing the same memory.
  std::vector<Handed> _done;
  std::vector<Handed> _freeing;    // the connection thread's only
  bool _recorderIdle = false;      // the recording thread waits for any message
  bool _caughtUp = false;          // every message read so far is handed over
  std::uint64_t _handedCount = 0;  // messages handed over so far
  std::uint64_t _takenCount = 0;   // of those, taken by their recordings
  int _awaiting = 0;               // threads waiting for every message to be taken

  std::thread _recorder;
  apiclient::chat::LiveChat _chat;  // last: it ends before what it feeds
};

}  // namespace velorin::live
