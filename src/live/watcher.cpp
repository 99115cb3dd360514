/*
 * Runs one thread that asks Helix which watched channels are live, starts and ends their
 * recordings through a single Recorder, and then turns each ended recording into stored results.
 * An Entry carries a stream through this, from recording to the search for its VOD to done or
 * stopped. `_lock` guards the entries, the lists and the flags, while Helix requests, Recorder
 * calls, the analysis and the owner's callbacks run without it. That matters because a recording
 * can call back into `onStopped`, which takes the same lock. `stop` joins the thread before it
 * takes the Recorder apart.
 */
#include "live/watcher.h"

#include <algorithm>
#include <boost/json.hpp>
#include <utility>

#include "analysis/file_job.h"
#include "apiclient/helix/helix.h"
#include "apiclient/helix/token_retry.h"
#include "common/console.h"
#include "common/time_text.h"
#include "common/unicode.h"
#include "results/results_store.h"

namespace velorin::live {

namespace json = boost::json;
namespace fs = std::filesystem;

namespace {

// Attempts of each Helix request, the first included; a 401 renews the token in between.
constexpr int kHelixAttempts = 3;
// Channels per streams request: Helix takes at most 100 user ids.
constexpr std::size_t kStreamsPerRequest = 100;
// Archives looked through for the stream's VOD: the newest ones.
constexpr std::int64_t kVideosLookedAt = 20;
// The activity the pages chart, and the window of the message rate.
constexpr std::int64_t kActivitySeconds = 30 * 60;
constexpr std::chrono::seconds kRateWindow{60};
// Also the longest sleep of the loop in `run`. Against the window above, an entry keeps about
// sixty samples.
constexpr std::chrono::seconds kSampleEvery{1};

// A missing key and a value that is no string both give an empty text, which callers treat as
// absent.
std::string textOf(const json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

struct ListedStream {
  LiveStream stream;
  std::string title;
};

}  // namespace

std::string_view phaseName(RecordingPhase phase) {
  switch (phase) {
    case RecordingPhase::Recording:
      return "recording";
    case RecordingPhase::LookingForVod:
      return "looking-for-vod";
    case RecordingPhase::Done:
      return "done";
    case RecordingPhase::Stopped:
      return "stopped";
  }
  // Reached only by a value outside the enumeration.
  return "stopped";
}

// One stream's way through the watcher. The phase goes from Recording to LookingForVod and on to
// Done, or to Stopped when a write or the analysis fails. Entries are held by shared pointers, so
// the thread can go on working with one after releasing `_lock`. Changes are made under the lock
// because `state` reads from other threads.
struct Watcher::Entry {
  WatchedChannel channel;
  LiveStream stream;
  std::string title;
  Categories categories;
  RecordingPhase phase = RecordingPhase::Recording;
  std::shared_ptr<const Recording> recording;
  std::optional<std::string> videoId;
  std::optional<std::string> stoppedBecause;
  Clock::time_point vodDeadline;
  Clock::time_point nextVodCheck;
  // Message counts sampled once a second over the last minute, oldest first.
  std::deque<std::pair<Clock::time_point, std::int64_t>> samples;
  // Kept apart from the phase: a recording stopped by a failed write is in phase Stopped, yet the
  // recorder must still be told once to let it go.
  bool finished = false;  // the recorder has let it go
};

Watcher::Watcher(Options options) : _options(std::move(options)) {}

Watcher::~Watcher() {
  // A std::thread that is still joinable when destroyed ends the program, so the join in `stop`
  // has to come first.
  stop();
}

// To be called once: assigning to a std::thread that is still joinable terminates the program.
void Watcher::start() {
  _thread = std::thread([this] { run(); });
}

void Watcher::pollSoon() {
  {
    // The flag is set under the lock so that it cannot slip in between the thread's check and its
    // sleep, where the wake-up would be lost. Several calls before the next round lead to one
    // poll.
    const std::lock_guard lock(_lock);
    _pollAsked = true;
  }
  _wake.notify_all();
}

// Joins the thread first, as it alone creates and uses the recorder; after that nobody can start a
// recording. A second call finds no thread, no recorder and no unfinished entry, and does nothing.
void Watcher::stop() {
  {
    const std::lock_guard lock(_lock);
    _stopping = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
  std::unique_ptr<Recorder> recorder;
  std::vector<std::shared_ptr<Entry>> ended;
  {
    const std::lock_guard lock(_lock);
    // Moved out here and destroyed after the lock is released: the last writes may fail and call
    // `onStopped`, which would wait for this lock forever.
    recorder = std::move(_recorder);
    for (const auto& entry : _entries) {
      if (entry->phase != RecordingPhase::Recording || entry->finished) continue;
      entry->finished = true;
      ended.push_back(entry);
    }
  }
  // The recorder writes the last lines of every recording as it ends.
  recorder.reset();
  // Printed once the recorder is gone, so the message follows the last write.
  for (const auto& entry : ended)
    common::printLine("Recording of {} ended: the program ends ({})", entry->stream.display_name,
                      entry->recording ? entry->recording->folder().string() : "");
}

// Each round does the first of three things that is due: a poll, the VOD checks, or a sample
// followed by sleep. After the first two it starts over, so a stop or a new request is noticed
// before more work begins. The first poll comes at once.
void Watcher::run() {
  auto nextPoll = Clock::now();
  std::unique_lock lock(_lock);
  while (!_stopping) {
    const auto now = Clock::now();
    if (_pollAsked || now >= nextPoll) {
      // Cleared before the poll, so a request that arrives while it runs leads to another one.
      _pollAsked = false;
      nextPoll = now + _options.pollInterval;
      lock.unlock();
      poll();
      lock.lock();
      continue;
    }
    // Collected first, because `lookForVod` takes the lock itself and waits for the network, and
    // `_entries` must not be walked without the lock.
    std::vector<std::shared_ptr<Entry>> due;
    for (const auto& entry : _entries)
      if (entry->phase == RecordingPhase::LookingForVod && now >= entry->nextVodCheck)
        due.push_back(entry);
    if (!due.empty()) {
      lock.unlock();
      for (const auto& entry : due)
        lookForVod(entry);
      lock.lock();
      continue;
    }
    lock.unlock();
    sample();
    lock.lock();
    // Sleeps until whichever comes first: the next poll, the next sample or the earliest VOD
    // check.
    auto until = std::min(nextPoll, Clock::now() + kSampleEvery);
    for (const auto& entry : _entries)
      if (entry->phase == RecordingPhase::LookingForVod)
        until = std::min(until, entry->nextVodCheck);
    // The condition is tested before sleeping too, so a request made while `sample` ran without
    // the lock is not slept through.
    _wake.wait_until(lock, until, [this] { return _stopping || _pollAsked; });
  }
}

// Works in three steps: ask which streams are live, compare that with the entries under the lock,
// then end and start recordings without it. If the list of channels cannot be read, everything
// stays as the last poll left it.
void Watcher::poll() {
  std::vector<WatchedChannel> watched;
  try {
    if (_options.watched) watched = _options.watched();
  } catch (const std::exception& error) {
    common::printLine("The list of watched channels cannot be read: {}", error.what());
    return;
  }
  const auto owner = _options.helix ? _options.helix() : nullptr;
  std::vector<ListedStream> listed;
  // Tells "nobody is live" from "could not find out". Only a complete answer may end recordings;
  // otherwise a failed request would look like the end of all streams.
  bool known = true;
  // With no channel watched there is nothing to ask, and the empty answer counts as known, so
  // recordings still running are ended below.
  if (!watched.empty() && owner) {
    // 250 channels make three requests, of 100, 100 and 50 ids.
    for (std::size_t first = 0; first < watched.size(); first += kStreamsPerRequest) {
      apiclient::QueryList ids;
      for (std::size_t i = first; i < std::min(watched.size(), first + kStreamsPerRequest); ++i)
        ids.emplace_back(watched[i].channelId);
      apiclient::QueryArgs args{{"user_id", std::move(ids)},
                                {"first", static_cast<std::int64_t>(kStreamsPerRequest)}};
      try {
        const auto client = owner->getHelix();
        if (!client) {
          known = false;
          break;
        }
        const auto answer = apiclient::helix::withTokenRetries(
            *owner, kHelixAttempts, client, [&](const apiclient::helix::HelixClient& helix) {
              return helix->api->get("streams", args, {}, true);
            });
        const auto* data = answer->is_object() ? answer->as_object().if_contains("data") : nullptr;
        // Caught below like a failed request, so a malformed answer is not taken for an empty
        // list.
        if (!data || !data->is_array()) throw std::runtime_error("the answer has no data");
        for (const auto& item : data->as_array()) {
          if (!item.is_object()) continue;
          const auto& stream = item.as_object();
          ListedStream found;
          found.stream.channel_id = textOf(stream, "user_id");
          found.stream.login = common::toLowerCase(textOf(stream, "user_login"));
          found.stream.display_name = textOf(stream, "user_name");
          found.stream.stream_id = textOf(stream, "id");
          found.stream.started_at = textOf(stream, "started_at");
          const auto started = common::parseTimeText(found.stream.started_at);
          // The id names the folder and the start is what offsets count from, so a stream lacking
          // either cannot be recorded.
          if (found.stream.stream_id.empty() || !started) continue;
          found.stream.started_ms = started->time_since_epoch().count() * 1000;
          found.title = textOf(stream, "title");
          listed.push_back(std::move(found));
        }
      } catch (const std::exception& error) {
        common::printLine("Live check of the watched channels failed: {}", error.what());
        // One failed request discards the poll, even when earlier ones succeeded: the channels not
        // asked about would seem offline.
        known = false;
        break;
      }
    }
  } else if (!watched.empty()) {
    known = false;  // no registry yet: nothing can be said
  }

  std::vector<std::pair<WatchedChannel, ListedStream>> starting;
  std::vector<std::pair<std::shared_ptr<Entry>, std::string>> ending;  // with why
  {
    const std::lock_guard lock(_lock);
    _watched = watched;
    // The watched list is already the new one here, while `_live` and the recordings keep what the
    // last complete answer said.
    if (!known) return;
    _live.clear();
    for (const auto& channel : watched) {
      const auto found = std::find_if(listed.begin(), listed.end(), [&](const ListedStream& s) {
        return s.stream.channel_id == channel.channelId;
      });
      if (found == listed.end()) continue;
      _live.insert(channel.channelId);
      // A stopped recording of the same stream counts as recorded, so one that failed is not
      // started afresh at each poll. One whose VOD is being looked for does not count: the stream
      // was only missed for a while and is taken up again.
      const bool recorded = std::any_of(_entries.begin(), _entries.end(), [&](const auto& entry) {
        return entry->stream.stream_id == found->stream.stream_id &&
               (entry->phase == RecordingPhase::Recording ||
                entry->phase == RecordingPhase::Stopped);
      });
      if (!recorded) starting.emplace_back(channel, *found);
    }
    // Stopped entries are included, as the recorder still holds them until they are finished.
    for (const auto& entry : _entries) {
      if (entry->phase != RecordingPhase::Recording && entry->phase != RecordingPhase::Stopped)
        continue;
      if (entry->finished) continue;
      // Compared by stream, not channel: a channel that ended one stream and began another between
      // two polls shows up in both `ending` and `starting`.
      const bool stillLive = std::any_of(listed.begin(), listed.end(), [&](const ListedStream& s) {
        return s.stream.stream_id == entry->stream.stream_id;
      });
      const bool stillWatched = std::any_of(
          watched.begin(), watched.end(),
          [&](const WatchedChannel& c) { return c.channelId == entry->channel.channelId; });
      if (!stillWatched)
        ending.emplace_back(entry, "recording was turned off");
      else if (!stillLive)
        ending.emplace_back(entry, "the stream was not listed as live");
    }
  }
  // Endings go first. The recorder finishes by login, so with the order reversed, the channel's
  // new recording would be the one ended.
  for (auto& [entry, why] : ending)
    endRecording(*entry, why);
  for (const auto& [channel, found] : starting) {
    auto stream = found.stream;
    // The folder is the channel's as the program knows it.
    stream.display_name = channel.displayName;
    stream.login = channel.login;
    // Caught per channel, so one that cannot start does not keep the others from starting.
    try {
      startRecording(channel, stream, found.title);
    } catch (const std::exception& error) {
      common::printLine("Recording of {} cannot start: {}", channel.displayName, error.what());
    }
  }
  if (!ending.empty() || !starting.empty()) changed();
}

void Watcher::startRecording(const WatchedChannel& channel, const LiveStream& stream,
                             const std::string& title) {
  auto categories = _options.categories ? _options.categories(channel) : Categories{};
  Recorder* recorder = nullptr;
  {
    // The recorder is made with the first recording. The plain pointer stays valid without the
    // lock, because only `stop` takes the recorder away, after joining the thread this runs on.
    const std::lock_guard lock(_lock);
    RecordingListener& listener = *this;
    if (!_recorder) _recorder = std::make_unique<Recorder>(_options.recorder, listener);
    recorder = _recorder.get();
  }
  recorder->record(stream, categories);
  std::shared_ptr<const Recording> recording;
  for (const auto& candidate : recorder->recordings())
    if (candidate->stream().stream_id == stream.stream_id) recording = candidate;
  // If the recording stops before its entry is in place, `onStopped` finds nothing to mark, hence
  // the look at `stopped` below. A recording sets its flag before it calls the listener, so a stop
  // is either seen here or its callback waits for this lock and then finds the entry.
  const std::lock_guard lock(_lock);
  // A stream that Helix missed for a poll continues its entry.
  auto entry = std::find_if(_entries.begin(), _entries.end(), [&](const auto& candidate) {
    return candidate->stream.stream_id == stream.stream_id &&
           candidate->phase == RecordingPhase::LookingForVod;
  });
  if (entry == _entries.end()) entry = _entries.insert(_entries.end(), std::make_shared<Entry>());
  (*entry)->channel = channel;
  (*entry)->stream = stream;
  (*entry)->title = title;
  (*entry)->categories = std::move(categories);
  (*entry)->phase =
      recording && recording->stopped() ? RecordingPhase::Stopped : RecordingPhase::Recording;
  (*entry)->recording = std::move(recording);
  (*entry)->finished = false;
}

void Watcher::endRecording(Entry& entry, const std::string& why) {
  Recorder* recorder = nullptr;
  {
    const std::lock_guard lock(_lock);
    recorder = _recorder.get();
  }
  // Called without the lock, as the final writes can end in `onStopped`.
  if (recorder) recorder->finish(entry.stream.login, why);
  const auto now = Clock::now();
  bool looking = false;
  {
    const std::lock_guard lock(_lock);
    entry.finished = true;
    // Read only after `finish`: if the last write failed, the phase is Stopped by now and no VOD
    // is looked for. Otherwise the first check is due at once, and the deadline runs from here.
    if (entry.phase == RecordingPhase::Recording) {
      entry.phase = RecordingPhase::LookingForVod;
      entry.vodDeadline = now + _options.vodSearchTime;
      entry.nextVodCheck = now;
      looking = true;
    }
  }
  common::printLine("Recording of {} ended: the stream is over ({} messages){}",
                    entry.stream.display_name, entry.recording ? entry.recording->messages() : 0,
                    looking ? "; looking for its VOD" : "");
}

// Ends in one of two ways: the entry gets a later check, or its results are stored. A missing
// client or a failed request counts as not found, so it is tried again until the deadline, after
// which the results are stored without a VOD.
void Watcher::lookForVod(const std::shared_ptr<Entry>& entry) {
  const auto owner = _options.helix ? _options.helix() : nullptr;
  std::optional<json::object> vod;
  try {
    const auto client = owner ? owner->getHelix() : nullptr;
    if (client) {
      const apiclient::QueryArgs args{
          {"user_id", entry->stream.channel_id}, {"type", "archive"}, {"first", kVideosLookedAt}};
      const auto answer = apiclient::helix::withTokenRetries(
          *owner, kHelixAttempts, client, [&](const apiclient::helix::HelixClient& helix) {
            return helix->api->get("videos", args, {}, true);
          });
      const auto* data = answer->is_object() ? answer->as_object().if_contains("data") : nullptr;
      if (data && data->is_array()) {
        for (const auto& item : data->as_array()) {
          if (!item.is_object()) continue;
          // The channel's newest archives include other streams, so the stream id decides. The
          // video's own id must be there too, as the results are filed under it.
          if (textOf(item.as_object(), "stream_id") == entry->stream.stream_id &&
              !textOf(item.as_object(), "id").empty()) {
            vod = item.as_object();
            break;
          }
        }
      }
    }
  } catch (const std::exception& error) {
    common::printLine("The VOD of {}'s stream {} cannot be looked for now: {}",
                      entry->stream.display_name, entry->stream.stream_id, error.what());
  }
  const auto now = Clock::now();
  if (!vod && now < entry->vodDeadline) {
    const std::lock_guard lock(_lock);
    // Counted from after the request, so slow answers do not bunch the checks together.
    entry->nextVodCheck = now + _options.vodCheckInterval;
    return;
  }
  storeResults(entry, vod);
}

// Analyses the finished chat file afresh and files the results under the VOD, or under the stream
// when there is none. The ranges found live are not reused.
void Watcher::storeResults(const std::shared_ptr<Entry>& entry,
                           const std::optional<json::object>& vod) {
  const auto& stream = entry->stream;
  const std::optional<std::string> vodId = vod ? std::optional(textOf(*vod, "id")) : std::nullopt;
  const fs::path chatFile = recordingFolder(_options.recorder.data, stream) / "chat.jsonl";
  analysis::FileJobOptions options;
  // The categories the recording began with are used whatever id is asked for, so the stored
  // results rest on the same emotes as the live ranges.
  options.categories = [categories = entry->categories](std::optional<common::ChannelId>) {
    return categories;
  };
  options.channelId = std::stoll(stream.channel_id);
  options.callersChannel = true;
  options.video.start = common::LocalTime(std::chrono::seconds(stream.started_ms / 1000));
  // Found: the VOD's results. Else the results stay beside the recording, in the stream's
  // own folder under the channel's "live" folder.
  const fs::path channels = _options.recorder.data / "channels";
  // Store and channel name change together: for a channel "Foo" it is `channels` with "Foo" when
  // there is a VOD, and `channels/Foo` with the live folder's name when there is none.
  const results::ResultsStore store(vodId ? channels : channels / stream.display_name);
  options.channelName =
      vodId ? stream.display_name : std::string(results::ResultsStore::kLiveFolderName);
  options.video.id = vodId.value_or(stream.stream_id);
  // The results are shown like any VOD's: under its title and date, not the file's name.
  const std::string vodTitle = vod ? textOf(*vod, "title") : std::string();
  if (vodTitle.empty()) {
    const std::lock_guard lock(_lock);
    options.video.title = entry->title;
  } else {
    options.video.title = vodTitle;
  }
  const std::string vodCreatedAt = vod ? textOf(*vod, "created_at") : std::string();
  // Without a VOD, or when its date is missing, the stream's start serves as the date.
  options.video.createdAt = vodCreatedAt.empty() ? stream.started_at : vodCreatedAt;
  // Kept until the lock is taken below: the analysis can be long and runs without it, and the
  // phase turns to Done only when the results are in place.
  std::optional<std::string> failure;
  try {
    analysis::analyseChatFile(chatFile, chatFile.string(), options, store);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  {
    const std::lock_guard lock(_lock);
    // Set only on success, so a video id in the state means that results exist for it.
    entry->videoId = failure ? std::nullopt : vodId;
    entry->phase = failure ? RecordingPhase::Stopped : RecordingPhase::Done;
    if (failure) entry->stoppedBecause = *failure;
  }
  if (failure)
    common::printLine("The results of {}'s stream {} cannot be stored: {}", stream.display_name,
                      stream.stream_id, *failure);
  else if (vodId)
    common::printLine("The results of {}'s stream {} are stored as those of its VOD {}",
                      stream.display_name, stream.stream_id, *vodId);
  else
    common::printLine("No VOD of {}'s stream {} was found; its results stay under the stream",
                      stream.display_name, stream.stream_id);
  changed();
}

void Watcher::sample() {
  const auto now = Clock::now();
  const std::lock_guard lock(_lock);
  for (const auto& entry : _entries) {
    if (entry->phase != RecordingPhase::Recording || !entry->recording) continue;
    entry->samples.emplace_back(now, entry->recording->messages());
    // Drops samples older than a minute but leaves at least one, since the oldest is the base the
    // rate is counted from.
    while (entry->samples.size() > 1 && now - entry->samples.front().first > kRateWindow)
      entry->samples.pop_front();
  }
}

// The caller holds `_lock`, and the recording's getters take its pending lock inside it. The
// reverse order does not occur, as a recording releases that lock before it calls the listener.
// Each getter locks separately, so the numbers may be a few messages apart.
RecordingSnapshot Watcher::snapshotLocked(const Entry& entry) const {
  RecordingSnapshot snapshot;
  snapshot.stream = entry.stream;
  snapshot.title = entry.title;
  snapshot.phase = entry.phase;
  snapshot.videoId = entry.videoId;
  snapshot.stoppedBecause = entry.stoppedBecause;
  if (entry.recording) {
    snapshot.messages = entry.recording->messages();
    snapshot.ranges = entry.recording->ranges();
    snapshot.gaps = entry.recording->gaps();
    snapshot.activity = entry.recording->activity(kActivitySeconds);
    snapshot.folder = entry.recording->folder();
  }
  // The messages since the oldest sample: 1290 now and 1200 then give 90. In a recording's first
  // minute the span is shorter and the number is not scaled up.
  if (entry.phase == RecordingPhase::Recording && !entry.samples.empty())
    snapshot.messagesPerMinute = snapshot.messages - entry.samples.front().second;
  return snapshot;
}

WatcherState Watcher::state() const {
  const std::lock_guard lock(_lock);
  WatcherState state;
  // Whether a channel is live comes from the last complete poll.
  for (const auto& channel : _watched)
    state.watched.push_back({channel, _live.contains(channel.channelId)});
  for (const auto& entry : _entries)
    state.recordings.push_back(snapshotLocked(*entry));
  return state;
}

bool Watcher::busy() const {
  const std::lock_guard lock(_lock);
  return std::any_of(_entries.begin(), _entries.end(), [](const auto& entry) {
    return entry->phase == RecordingPhase::Recording ||
           entry->phase == RecordingPhase::LookingForVod;
  });
}

// Called without `_lock` throughout, so the callback may ask for `state`.
void Watcher::changed() {
  if (_options.onChanged) _options.onChanged();
}

void Watcher::onRange(const LiveStream& stream, const std::string& category,
                      const common::HighlightRange& range) {
  // Passed straight on, on the thread that feeds the recording and without the lock, so a slow
  // callback holds up that thread.
  if (_options.onRange) _options.onRange(stream, category, range);
}

// Runs on whichever thread hit the failed write, possibly with the recording's write lock held.
// This is why the watcher does not call the recorder while holding `_lock`: the two threads could
// wait for each other.
void Watcher::onStopped(const LiveStream& stream, const std::string& why) {
  {
    const std::lock_guard lock(_lock);
    for (const auto& entry : _entries) {
      // The phase is checked as well, since one stream can have an older entry that is done and
      // must keep its outcome.
      if (entry->stream.stream_id == stream.stream_id &&
          entry->phase == RecordingPhase::Recording) {
        entry->phase = RecordingPhase::Stopped;
        entry->stoppedBecause = why;
      }
    }
  }
  changed();
}

}  // namespace velorin::live
