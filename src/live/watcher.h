#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/object.hpp>

#include "apiclient/helix/helix_owner.h"
#include "live/recorder.h"
#include "live/recording.h"

namespace velorin::live {

// A channel whose live chat is recorded whenever it is live.
struct WatchedChannel {
  std::string channelId;  // the Twitch user id
  std::string login;
  std::string displayName;  // names the channel's folder
};

// Where a recording stands.
enum class RecordingPhase { Recording, LookingForVod, Done, Stopped };
std::string_view phaseName(RecordingPhase phase);

// What is known of one recording, for the pages and the terminal.
struct RecordingSnapshot {
  LiveStream stream;
  std::string title;
  RecordingPhase phase = RecordingPhase::Recording;
  std::int64_t messages = 0;
  std::int64_t messagesPerMinute = 0;  // in the last minute
  std::vector<std::pair<std::string, std::vector<common::HighlightRange>>> ranges;
  std::vector<RecordingGap> gaps;
  RecordingActivity activity;  // the last 30 minutes
  std::optional<std::string> videoId;
  std::optional<std::string> stoppedBecause;
  std::filesystem::path folder;
};

struct WatcherState {
  struct Channel {
    WatchedChannel channel;
    bool live = false;  // Helix listed it at the last poll
  };
  std::vector<Channel> watched;
  std::vector<RecordingSnapshot> recordings;
};

// Follows the watched channels: asks Helix every poll interval which of them are live (one
// `streams` request for up to 100 channels), records the chat of each live one through one
// `Recorder`, and finishes a recording when Helix no longer lists its stream. Then it looks
// for the stream's VOD (the user's archive whose `stream_id` is the stream's) every VOD
// check interval for at most the VOD search time, and stores the recording's results:
// as that VOD's results when found, else under the stream's own folder. Everything runs on
// one thread of the watcher's own; the chat on the recorder's.
class Watcher : private RecordingListener {
 public:
  struct Options {
    Recorder::Options recorder;  // its data folder is where results go too
    std::chrono::milliseconds pollInterval{60000};
    std::chrono::milliseconds vodCheckInterval{60000};
    std::chrono::milliseconds vodSearchTime{3600000};
    // The Helix owner to ask through (the registry), or null while there is none.
    std::function<std::shared_ptr<apiclient::helix::HelixOwner>()> helix;
    // The channels to watch, asked before every poll.
    std::function<std::vector<WatchedChannel>()> watched;
    // A channel's categories when its recording starts.
    std::function<Categories(const WatchedChannel&)> categories;
    // A range closed (on the chat's thread).
    std::function<void(const LiveStream& stream, const std::string& category,
                       const common::HighlightRange& range)>
        onRange;
    // A recording started, ended, stopped, or its results were stored.
    std::function<void()> onChanged;
  };

  explicit Watcher(Options options);
  // Ends every recording cleanly (the last lines written), without looking for VODs.
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  void start();
  // Polls at once (the watch list changed).
  void pollSoon();
  // Ends the watcher's thread and every recording; what was written stays.
  void stop();

  WatcherState state() const;
  // Whether a recording runs or looks for its VOD (the program stays up meanwhile).
  bool busy() const;

 private:
  struct Entry;
  using Clock = std::chrono::steady_clock;

  void run();
  void poll();
  void startRecording(const WatchedChannel& channel, const LiveStream& stream,
                      const std::string& title);
  // Ends a recording for the reason `why`, which a later recording of the same stream
  // gives its gap.
  void endRecording(Entry& entry, const std::string& why);
  void lookForVod(const std::shared_ptr<Entry>& entry);
  // `vod` is the VOD's Helix record when it was found.
  void storeResults(const std::shared_ptr<Entry>& entry,
                    const std::optional<boost::json::object>& vod);
  void sample();
  RecordingSnapshot snapshotLocked(const Entry& entry) const;
  void changed();

  void onRange(const LiveStream& stream, const std::string& category,
               const common::HighlightRange& range) override;
  void onStopped(const LiveStream& stream, const std::string& why) override;

  const Options _options;
  std::thread _thread;

  mutable std::mutex _lock;
  std::condition_variable _wake;
  bool _stopping = false;
  bool _pollAsked = true;
  std::vector<WatchedChannel> _watched;
  std::set<std::string> _live;  // channel ids listed at the last poll
  std::vector<std::shared_ptr<Entry>> _entries;
  std::unique_ptr<Recorder> _recorder;  // made with the first recording
};

}  // namespace velorin::live
