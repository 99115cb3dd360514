/*
 * Plays a scripted chat against the system clock from a worker thread. The scripted video gives
 * its messages page by page; the run loop tags their emotes and passes them to the chat service
 * once their stream time has come, then takes the stream off Helix and later adds the recording
 * there. Two helpers convert between stream time and clock time. The mutex guards just the two
 * flags, and the loop calls the services with it released.
 */
#include "sandbox/live_stream.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "sandbox/seeded_random.h"
#include "sandbox/world_time.h"

namespace velorin::sandbox {
namespace {

constexpr std::uint64_t kLiveSeed = 0x11feca57;
// The chat server pings its clients about this often, as Twitch's does.
constexpr auto kPingEvery = std::chrono::minutes(4);
// The thread looks at the time at least this often.
constexpr auto kLongestWait = std::chrono::milliseconds(250);

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ScriptedMoment moment(ScriptedMoment::Kind kind, Mood mood, std::int64_t start,
                      std::int64_t length = 0, double rate = 0) {
  return {kind, mood, start, length, rate};
}

}  // namespace

std::vector<ScriptedMoment> liveMoments() {
  using K = ScriptedMoment::Kind;
  // Three times the chat rate that makeLiveVideo sets (3 x 1.5), so that a burst stands out from
  // the ordinary chat.
  constexpr double kBurstRate = 4.5;
  return {
      moment(K::Stray, Mood::Laughter, 12),
      moment(K::Stray, Mood::Hype, 16),
      moment(K::Burst, Mood::Laughter, 40, 20, kBurstRate),
      moment(K::Stray, Mood::Laughter, 96),
      moment(K::Stray, Mood::Hype, 100),
      moment(K::Burst, Mood::Hype, 120, 25, kBurstRate),
      moment(K::ThinReaction, Mood::Laughter, 165, 20, kBurstRate),
      moment(K::Stray, Mood::Hype, 192),
      moment(K::Stray, Mood::Laughter, 196),
      moment(K::Burst, Mood::Laughter, 210, 30, kBurstRate),
      moment(K::Burst, Mood::Hype, 262, 15, kBurstRate),
  };
}

std::string liveStreamId(std::int64_t startedMs) {
  // The start in whole seconds, cut to nine digits, goes on top of the base: 1700000000000 ms
  // gives 42700000000. Two starts within the same second share an id.
  return std::to_string(42000000000 + startedMs / 1000 % 1000000000);
}

WorldVideo makeLiveVideo(const WorldChannel& channel, std::int64_t startedMs) {
  WorldVideo video;
  video.id = std::to_string(1950000000 + startedMs / 1000 % 40000000);
  video.title = "Live: tea, moss and a cosy chat";
  video.createdAt = utcText(startedMs / 1000 * 1000, false);
  video.duration = LiveOptions::LENGTH;
  video.seed = mix(kLiveSeed, static_cast<std::uint64_t>(channel.id));
  // The chat rate of the channel's broadcasts: a new page each minute.
  video.chatRate = 1.5;
  video.pageSeconds = 60;
  video.moments = liveMoments();
  return video;
}

// Splits the text at single spaces and compares whole words, case included. With an emote LUL of
// id 7, "LUL hi LUL" gives "7:0-2,7-9"; a second emote's group would follow after a '/'.
std::string twitchEmotesTag(const WorldChannel& channel, const std::string& text) {
  // Emote id to its positions, in the order first met.
  std::vector<std::pair<std::string, std::vector<std::string>>> found;
  std::size_t at = 0;
  while (at < text.size()) {
    // The last word has no space after it: find then returns npos, which min turns into the text's
    // end.
    const auto end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    for (const auto& emote : channel.emotes) {
      if (emote.source != EmoteSource::Subscriber || emote.code != word) continue;
      auto entry = std::find_if(found.begin(), found.end(),
                                [&](const auto& pair) { return pair.first == emote.id; });
      // Inserting can move the vector's elements, so the iterator is taken anew from insert.
      if (entry == found.end()) entry = found.insert(found.end(), {emote.id, {}});
      // The texts are ASCII: a byte is a code point.
      entry->second.push_back(fmt::format("{}-{}", at, end - 1));
    }
    at = end + 1;
  }
  std::string tag;
  for (const auto& [id, positions] : found) {
    if (!tag.empty()) tag += '/';
    tag += id + ':' + fmt::format("{}", fmt::join(positions, ","));
  }
  return tag;
}

LiveStream::LiveStream(const WorldChannel& channel, const WorldVideo& video, LiveOptions options,
                       boost::json::object vod, HelixService& helix, ChatService& chat)
    : _channel(channel),
      _video(video),
      _options(options),
      _streamId(liveStreamId(options.startedMs)),
      _vod(std::move(vod)),
      _helix(helix),
      _chat(chat) {
  // Listed before the thread starts, so that run cannot remove the stream before it was added.
  // startedMs must already hold the real start: a 0 is not replaced here.
  _helix.add_stream(streamRecord());
  _thread = std::thread([this] { run(); });
}

LiveStream::~LiveStream() {
  {
    // Set under the lock, or the thread could test the flag, miss the notification and sleep on
    // until its wait ran out.
    const std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _changed.notify_all();
  _thread.join();
}

boost::json::object LiveStream::streamRecord() const {
  auto record = makeStream(_streamId, std::to_string(_channel.id), _video.title, "509658");
  record["user_login"] = _channel.login;
  record["user_name"] = _channel.displayName;
  record["game_name"] = "Just Chatting";
  record["viewer_count"] = static_cast<std::int64_t>(_channel.chatterCount / 2);
  record["started_at"] = _video.createdAt;
  // The doubled braces come out as a literal {width}x{height}, which the reader of the record
  // fills in.
  record["thumbnail_url"] =
      fmt::format("https://static-cdn.jtvnw.net/previews-ttv/live_user_{}-{{width}}x{{height}}.jpg",
                  _channel.login);
  return record;
}

bool LiveStream::waitForVod(std::chrono::milliseconds limit) const {
  std::unique_lock lock(_mutex);
  return _changed.wait_for(lock, limit, [this] { return _vodListed; });
}

std::int64_t LiveStream::streamMs() const {
  return (nowMs() - _options.startedMs) * _options.speed;
}

std::chrono::system_clock::time_point LiveStream::clockAt(std::int64_t streamMs) const {
  // The inverse of streamMs. The division rounds down, so a wake-up can come just before a message
  // is due; the loop then goes round again.
  return std::chrono::system_clock::time_point(
      std::chrono::milliseconds(_options.startedMs + streamMs / _options.speed));
}

void LiveStream::run() {
  const std::int64_t endMs = LiveOptions::LENGTH * 1000;
  const std::int64_t vodMs = (LiveOptions::LENGTH + LiveOptions::VOD_DELAY) * 1000;
  std::size_t page = 0;
  std::vector<WorldMessage> messages;  // the page's messages not sent yet, the first last
  bool ended = false;
  auto nextPing = std::chrono::system_clock::now() + kPingEvery;
  std::unique_lock lock(_mutex);
  while (!_stopping) {
    lock.unlock();
    // Read once per pass: a late pass still sends the chat that is due before it ends the stream.
    const std::int64_t now = streamMs();
    // The chat of every second that has come, page by page.
    while (!ended) {
      // The next page is fetched as soon as the last one is used up, so the sleep below knows when
      // the next message is due. Pages without messages are passed over.
      if (messages.empty()) {
        if (page >= _video.pageCount()) break;
        messages = _video.messages(_channel, page++);
        std::reverse(messages.begin(), messages.end());
        continue;
      }
      const WorldMessage& message = messages.back();
      if (message.millisecond > now) break;
      ChatLine line;
      line.channel = _channel.login;
      line.room_id = std::to_string(_channel.id);
      line.login = message.login;
      line.display_name = message.displayName;
      line.user_id = message.userId;
      line.id = message.id;
      // Stamped in stream time: at speed 10, a message at 60000 ms leaves after 6 s but says start
      // + 60 s.
      line.sent_ms = _options.startedMs + message.millisecond;
      line.text = message.body;
      line.emotes = twitchEmotesTag(_channel, message.body);
      _chat.sendToChannel(_channel.login, privmsgLine(line));
      messages.pop_back();
    }
    if (!ended && now >= endMs) {
      _helix.remove_stream(_streamId);
      ended = true;
    }
    bool listNow = false;
    if (ended && now >= vodMs) {
      const std::lock_guard guard(_mutex);
      listNow = !_vodListed;
    }
    if (listNow) {
      // Called without the lock, and before the flag is set, so waitForVod returns true only after
      // this call is done.
      _helix.add_newest_video(_vod);
      {
        const std::lock_guard guard(_mutex);
        _vodListed = true;
      }
      _changed.notify_all();
    }
    if (std::chrono::system_clock::now() >= nextPing) {
      _chat.sendLine("PING :tmi.twitch.tv");
      // Counted from the planned time, not from now, so late passes don't add up to a drift. Pings
      // follow the clock, whatever the speed.
      nextPing += kPingEvery;
    }
    // Sleeps until the next message is due, or a while.
    auto wake = std::chrono::system_clock::now() + kLongestWait;
    if (!messages.empty()) wake = std::min(wake, clockAt(messages.back().millisecond));
    lock.lock();
    _changed.wait_until(lock, wake, [this] { return _stopping; });
  }
}

}  // namespace velorin::sandbox
