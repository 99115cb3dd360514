// The sandbox's live channel: its chat script makes a range appear within about two minutes
// and every minute or two after, and served on loopback (fast) it is what a recording meets:
// Helix lists the stream while it is live, the chat server sends its chat with Twitch's
// tags, and after the end Helix lists its VOD, whose replay holds the messages sent.
#include "sandbox/live_stream.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <mutex>
#include <set>
#include <sstream>

#include "analysis/burst_detector.h"
#include "analysis/range_list.h"
#include "apiclient/chat/live_chat.h"
#include "sandbox/simulated_twitch.h"
#include "sandbox/world_time.h"
#include "support/page_client.h"
#include "support/wait_until.h"

namespace velorin::sandbox {
namespace {

namespace json = boost::json;

// A category of the emotes of one mood.
class MoodEmotes final : public analysis::EmoteCategory {
 public:
  MoodEmotes(const WorldChannel& channel, Mood mood) : _mood(mood) {
    for (const auto& code : channel.emotesOf(mood))
      _codes.insert(code);
  }
  std::string getType() const override { return std::string(moodName(_mood)); }
  bool checkIfAnyWordIsEmote(std::string_view text) const override {
    std::istringstream words{std::string(text)};
    std::string word;
    while (words >> word)
      if (_codes.contains(word)) return true;
    return false;
  }

 private:
  Mood _mood;
  std::set<std::string> _codes;
};

struct SecondsRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The ranges a recording that starts at `from` seconds into the stream finds for a mood.
std::vector<SecondsRange> rangesFrom(const WorldChannel& channel, const WorldVideo& video,
                                     Mood mood, std::int64_t from) {
  MoodEmotes emotes(channel, mood);
  analysis::RangeList ranges;
  analysis::BurstDetector detector(emotes, ranges);
  const std::int64_t started = epochSeconds(video.createdAt);
  for (std::size_t page = 0; page < video.pageCount(); ++page) {
    for (const auto& message : video.messages(channel, page)) {
      if (message.millisecond < from * 1000) continue;
      EXPECT_TRUE(
          detector.handle(utcText(started * 1000 + message.millisecond, true), message.body));
    }
  }
  std::vector<SecondsRange> out;
  for (const auto& range : ranges.getTimestamps()) {
    const auto seconds = [&](common::LocalTime time) {
      return time.time_since_epoch().count() - started;
    };
    out.push_back({seconds(range.start), seconds(range.end)});
  }
  return out;
}

TEST(LiveStreamScriptTest, ARangeClosesWithinTwoMinutesWhenEverTheRecordingStarts) {
  const World world = makeWorld();
  const WorldChannel& channel = world.preloadedChannel();
  const WorldVideo video = makeLiveVideo(channel, 1'800'000'000'000);
  EXPECT_EQ(video.duration, LiveOptions::LENGTH);
  // Recordings that start at the stream's start or as a user turns recording on later.
  for (const std::int64_t from : {0, 30, 70, 110, 150}) {
    std::vector<SecondsRange> all;
    for (const Mood mood : {Mood::Laughter, Mood::Hype}) {
      const auto found = rangesFrom(channel, video, mood, from);
      all.insert(all.end(), found.begin(), found.end());
    }
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.end < b.end; });
    ASSERT_FALSE(all.empty()) << from;
    // A range closes a few seconds after its burst's last emote message.
    EXPECT_LE(all.front().end - from, 110) << from;
    for (std::size_t i = 1; i < all.size(); ++i)
      EXPECT_LE(all[i].end - all[i - 1].end, 120) << from;
    EXPECT_LE(all.back().end, LiveOptions::LENGTH - 15) << from;
  }
  // From the start: both moods, and the near-miss is not among them.
  const auto laughter = rangesFrom(channel, video, Mood::Laughter, 0);
  const auto hype = rangesFrom(channel, video, Mood::Hype, 0);
  EXPECT_EQ(laughter.size(), 2u);
  EXPECT_EQ(hype.size(), 2u);
  for (const auto& range : laughter)
    EXPECT_FALSE(range.start <= 165 && 185 <= range.end);
}

TEST(LiveStreamScriptTest, TheEmotesTagGivesTheTwitchEmotesPositions) {
  const World world = makeWorld();
  const WorldChannel& channel = world.preloadedChannel();
  const auto id = [&](const std::string& code) {
    for (const auto& emote : channel.emotes)
      if (emote.code == code) return emote.id;
    return std::string();
  };
  const struct {
    std::string text;
    std::string tag;
  } cases[] = {
      {"hello there", ""},
      {"mossLol", id("mossLol") + ":0-6"},
      {"mossLol mossLol", id("mossLol") + ":0-6,8-14"},
      {"mossLol mossHype mossLol", id("mossLol") + ":0-6,17-23/" + id("mossHype") + ":8-15"},
      // Emotes of the other services are plain words to Twitch's chat.
      {"hahaBox mossHype", id("mossHype") + ":8-15"},
      {"mossLolz", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(twitchEmotesTag(channel, c.text), c.tag) << c.text;
}

// Collects the chat a client receives.
class Collector final : public apiclient::chat::LiveChatListener {
 public:
  void onMessage(apiclient::chat::LiveMessage message) override {
    const std::lock_guard lock(_mutex);
    _messages.push_back(std::move(message));
  }
  void onConnected() override {}
  void onDisconnected(const std::string&) override {}
  std::vector<apiclient::chat::LiveMessage> messages() const {
    const std::lock_guard lock(_mutex);
    return _messages;
  }

 private:
  mutable std::mutex _mutex;
  std::vector<apiclient::chat::LiveMessage> _messages;
};

std::string text(const json::value& value) {
  return value.is_string() ? std::string(value.as_string()) : json::serialize(value);
}

json::array helixData(const SimulatedTwitch& twitch, const std::string& target) {
  const auto port = static_cast<std::uint16_t>(
      std::stoi(twitch.addresses().helixUrl.substr(std::string("http://127.0.0.1:").size())));
  const auto answer = testing::httpGet(port, "/helix/" + target);
  return json::parse(answer.body).at("data").as_array();
}

TEST(LiveStreamTest, IsListedSendsItsChatWithTagsEndsAndItsVodHoldsTheSameChat) {
  // 300 seconds of stream in 3 of the clock, the VOD listed 0.6 s later. The stream starts
  // at a whole second one to two seconds from now: a start of "now" is rounded down to the
  // second, up to a third of the stream gone already, and building the fake Twitch and
  // joining its chat would take more of it on a slow machine. This way they take none.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t startedMs =
      (std::chrono::duration_cast<std::chrono::seconds>(now).count() + 2) * 1000;
  SimulatedTwitch twitch(makeWorld(), LiveOptions{100, startedMs});
  twitch.helix().allow_anonymous(true);
  const WorldChannel& channel = twitch.world().preloadedChannel();
  const WorldVideo& video = *twitch.liveVideo();
  const std::string userId = std::to_string(channel.id);

  const auto streams = helixData(twitch, "streams?user_id=" + userId + "&user_id=71000001");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(text(streams[0].at("user_login")), channel.login);
  EXPECT_EQ(text(streams[0].at("type")), "live");
  EXPECT_EQ(text(streams[0].at("started_at")), video.createdAt);
  const std::string streamId(streams[0].at("id").as_string());
  EXPECT_EQ(streamId, twitch.live()->streamId());

  const auto addresses = twitch.addresses();
  EXPECT_EQ(addresses.chatHost, "127.0.0.1");
  apiclient::chat::ChatServer server = twitch.chat()->endpoint();
  EXPECT_EQ(addresses.chatPort, server.port);
  Collector collector;
  apiclient::chat::LiveChat chat(server, collector);
  chat.join(channel.login);
  chat.start();

  ASSERT_TRUE(twitch.live()->waitForVod(std::chrono::seconds(30)));
  // The chat sent before the end may still be on its way: the chat stops once its last
  // message has arrived, however slow the client.
  const auto lastPage = video.messages(channel, video.pageCount() - 1);
  ASSERT_FALSE(lastPage.empty());
  ASSERT_TRUE(testing::waitUntil([&] {
    const auto received = collector.messages();
    return !received.empty() && received.back().id == lastPage.back().id;
  }));
  chat.stop();
  EXPECT_TRUE(helixData(twitch, "streams?user_id=" + userId).empty());
  const auto videos = helixData(twitch, "videos?user_id=" + userId + "&type=archive");
  ASSERT_EQ(videos.size(), channel.videos.size() + 1);
  EXPECT_EQ(text(videos[0].at("id")), video.id);
  EXPECT_EQ(text(videos[0].at("stream_id")), streamId);
  EXPECT_EQ(text(videos[0].at("type")), "archive");
  EXPECT_EQ(text(videos[0].at("created_at")), video.createdAt);
  EXPECT_EQ(text(videos[0].at("duration")), "0h5m0s");

  // Every message received is in the replay, with its id, sender and time; the messages
  // came in the replay's order, from some moment (the join) to the end.
  std::vector<WorldMessage> replay;
  for (std::size_t page = 0; page < video.pageCount(); ++page) {
    const auto messages = video.messages(channel, page);
    replay.insert(replay.end(), messages.begin(), messages.end());
  }
  const auto received = collector.messages();
  ASSERT_GT(received.size(), replay.size() / 4);
  const auto first = std::find_if(replay.begin(), replay.end(), [&](const WorldMessage& message) {
    return message.id == received.front().id;
  });
  ASSERT_NE(first, replay.end());
  ASSERT_EQ(static_cast<std::size_t>(replay.end() - first), received.size());
  const std::int64_t started = epochSeconds(video.createdAt) * 1000;
  std::size_t withEmotes = 0;
  for (std::size_t i = 0; i < received.size(); ++i) {
    const WorldMessage& sent = first[static_cast<std::ptrdiff_t>(i)];
    const auto& got = received[i];
    EXPECT_EQ(got.id, sent.id);
    EXPECT_EQ(got.text, sent.body);
    EXPECT_EQ(got.login, sent.login);
    EXPECT_EQ(got.display_name, sent.displayName);
    EXPECT_EQ(got.user_id, sent.userId);
    EXPECT_EQ(got.room_id, userId);
    EXPECT_EQ(got.sent_ms, started + sent.millisecond);
    for (const auto& emote : got.emotes) {
      const WorldEmote* known = channel.findEmote(emote.id);
      ASSERT_NE(known, nullptr);
      EXPECT_EQ(sent.body.substr(emote.first, emote.last - emote.first + 1), known->code);
    }
    withEmotes += got.emotes.empty() ? 0 : 1;
  }
  EXPECT_GT(withEmotes, 20u);

  // The VOD's replay as the v5 service serves it, and its picture.
  const auto v5Port = static_cast<std::uint16_t>(
      std::stoi(addresses.v5Url.substr(std::string("http://127.0.0.1:").size())));
  const auto page = json::parse(testing::httpGet(v5Port, "/v5/videos/" + video.id + "/comments",
                                                 {{"Client-ID", twitch.world().clientId}})
                                    .body);
  ASSERT_FALSE(page.at("comments").as_array().empty()) << page;
  EXPECT_EQ(text(page.at("comments").at(0).at("_id")), replay.front().id);
  EXPECT_EQ(testing::httpGet(v5Port, "/vod-cdn/" + video.id + "-320x180.png").status, 200);
}

}  // namespace
}  // namespace velorin::sandbox
