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
// stream's channel, hands its messages to its `Recording`, flushes every recording once a
// second on a thread of its own, and notes every reconnection as a gap in each recording.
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

 private:
  void onMessage(const apiclient::chat::LiveMessage& message) override;
  void onConnected() override;
  void onDisconnected(const std::string& reason) override;
  void flushLoop();

  const Options _options;
  RecordingListener& _listener;

  mutable std::mutex _lock;
  std::condition_variable _wake;
  bool _ending = false;
  std::map<std::string, std::shared_ptr<Recording>> _recordings;  // by login
  std::optional<std::int64_t> _lostSince;                         // connection lost then
  std::string _lostBecause;

  std::thread _flusher;
  apiclient::chat::LiveChat _chat;  // last: it ends before what it feeds
};

}  // namespace velorin::live
