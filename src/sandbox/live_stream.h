#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/chat_service.h"
#include "sandbox/helix_service.h"
#include "sandbox/world.h"

namespace velorin::sandbox {

// How the sandbox's live stream runs.
struct LiveOptions {
  // Seconds of stream time until the stream ends, and from then until its VOD is listed.
  static constexpr std::int64_t LENGTH = 300;
  static constexpr std::int64_t VOD_DELAY = 60;
  static constexpr int FASTEST = 600;

  // The stream runs this many times faster than the clock (1 to FASTEST): its messages'
  // server times, its end and its VOD all follow stream time.
  int speed = 1;
  // When the stream started, in milliseconds since 1970 (whole seconds); 0: now.
  std::int64_t startedMs = 0;
};

// The moments of the live stream's chat: bursts of laughter or hype every minute or two,
// the first within a minute, each after a stray emote message of both moods that settles
// the detectors of a recording that began just before; one near-miss between them; the
// last one closed well before the end.
std::vector<ScriptedMoment> liveMoments();

// The live stream of `channel` as its VOD will hold it: its chat script, its id and title,
// created when the stream started. The id and the stream's id come from the start time, so
// every start of the sandbox makes a stream of its own; the chat is the same every time.
WorldVideo makeLiveVideo(const WorldChannel& channel, std::int64_t startedMs);
// The stream's id: Helix's `id` of the stream and the VOD's `stream_id`.
std::string liveStreamId(std::int64_t startedMs);

// The emotes tag of a chat message: the positions (in code points, last one included) of
// the channel's Twitch emotes (the subscriber emotes) in the text, "" when it has none.
std::string twitchEmotesTag(const WorldChannel& channel, const std::string& text);

// Runs a channel's live stream on a thread of its own: Helix lists the stream from the
// start, the chat server sends its chat (with Twitch's tags) to the clients that joined the
// channel as the stream's time comes, and pings every client now and then; at the end Helix
// no longer lists it, and VOD_DELAY later it lists the VOD (its replay is `video`, served by
// the v5 service from the start).
class LiveStream {
 public:
  // `vod`: the Helix record of the VOD, listed at its time.
  LiveStream(const WorldChannel& channel, const WorldVideo& video, LiveOptions options,
             boost::json::object vod, HelixService& helix, ChatService& chat);
  // Stops the thread; the stream stays as it is.
  ~LiveStream();
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;

  const std::string& streamId() const { return _streamId; }
  // The Helix record of the stream.
  boost::json::object streamRecord() const;

  // Waits (at most `limit` of the clock) until the VOD is listed.
  bool waitForVod(std::chrono::milliseconds limit) const;

 private:
  void run();
  // Stream time now, in milliseconds since the start.
  std::int64_t streamMs() const;
  // The clock's time at a moment of stream time.
  std::chrono::system_clock::time_point clockAt(std::int64_t streamMs) const;

  const WorldChannel& _channel;
  const WorldVideo& _video;
  const LiveOptions _options;
  const std::string _streamId;
  const boost::json::object _vod;
  HelixService& _helix;
  ChatService& _chat;

  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  bool _stopping = false;   // guarded by _mutex
  bool _vodListed = false;  // guarded by _mutex
  std::thread _thread;
};

}  // namespace velorin::sandbox
