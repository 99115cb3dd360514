/*
 * Checks how live chat messages become chat.jsonl lines, highlight ranges, gaps and activity
 * counts. The helpers build one sample stream and messages at set seconds after its start, so
 * expected offsets can be worked out by hand. The Recording tests add messages directly; the
 * Recorder tests send them through a sandbox chat server and wait for them to arrive. Results are
 * read back from the files in a temporary folder, from the recording itself and from the Ranges
 * listener.
 */
#include "live/recording.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <mutex>

#include "common/files.h"
#include "live/chat_record.h"
#include "live/recorder.h"
#include "models/category.h"
#include "sandbox/chat_service.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace velorin::live {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;
using velorin::testing::TempDir;

// 2023-11-14T22:13:20Z in milliseconds, the same moment as the text in sampleStream; the expected
// times and offsets below depend on both.
constexpr std::int64_t STARTED_MS = 1700000000000;

LiveStream sampleStream() {
  return {"100", "mossykettle", "MossyKettle", "4711", "2023-11-14T22:13:20Z", STARTED_MS};
}

Categories laughter() {
  auto category = std::make_shared<models::Category>("laughter", models::ChannelId(100));
  category->addEmote("LUL");
  return {category};
}

// Sent a quarter second after `second`, so that fractions show: message(62, ...) has the offset
// 62.25 and, without an id of its own, the id "m62".
apiclient::chat::LiveMessage message(int second, std::string text, std::string id = {}) {
  apiclient::chat::LiveMessage live;
  live.channel = "mossykettle";
  live.id = id.empty() ? "m" + std::to_string(second) : id;
  live.sent_ms = STARTED_MS + second * 1000 + 250;
  live.login = "viewer";
  live.display_name = "Viewer";
  live.user_id = "7";
  live.room_id = "100";
  live.text = std::move(text);
  return live;
}

// Keeps what a recording reports. The mutex is there because a Recorder may report from another
// thread than the test's, and the getters return copies for the same reason.
class Ranges : public RecordingListener {
 public:
  void onRange(const LiveStream&, const std::string& category,
               const common::HighlightRange& range) override {
    const std::lock_guard lock(_mutex);
    _ranges.emplace_back(category, range);
  }
  void onStopped(const LiveStream&, const std::string& why) override {
    const std::lock_guard lock(_mutex);
    _stopped = why;
  }
  std::vector<std::pair<std::string, common::HighlightRange>> ranges() {
    const std::lock_guard lock(_mutex);
    return _ranges;
  }
  std::string stopped() {
    const std::lock_guard lock(_mutex);
    return _stopped;
  }

 private:
  std::mutex _mutex;
  std::vector<std::pair<std::string, common::HighlightRange>> _ranges;
  std::string _stopped;
};

// A missing file gives an empty list just as an empty file does, and a last line without a line
// end counts as a line.
std::vector<std::string> linesOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// A burst: 8 laughing messages a second apart, then 7 others.
void feedBurst(Recording& recording, int from) {
  for (int i = 0; i < 8; ++i)
    recording.add(message(from + i, "LUL LUL"), 0);
  // Messages without the emote move the time on past the burst, so that its range can close.
  for (int i = 8; i < 15; ++i)
    recording.add(message(from + i, "so anyway"), 0);
}

TEST(ChatRecordTest, WritesAChatReplayCommentWithFragmentsFromTheEmotesTag) {
  auto live = message(62, "héllo Kappa x Kappa");
  // Positions count characters, not bytes, with the end included: "é" is two bytes, yet the first
  // "Kappa" is at 6 to 10.
  live.emotes = {{"25", 6, 10}, {"25", 14, 18}};
  // Parsed before comparing, so that the order of the keys doesn't matter.
  const auto comment = json::parse(commentLine(live, STARTED_MS, 0)).as_object();
  EXPECT_EQ(comment.at("_id"), "m62");
  EXPECT_EQ(comment.at("created_at"), "2023-11-14T22:14:22.250Z");
  EXPECT_DOUBLE_EQ(comment.at("content_offset_seconds").as_double(), 62.25);
  EXPECT_EQ(comment.at("commenter"),
            json::parse(R"({"display_name":"Viewer","name":"viewer","_id":"7"})"));
  const auto& body = comment.at("message").as_object();
  EXPECT_EQ(body.at("body"), "héllo Kappa x Kappa");
  EXPECT_EQ(body.at("fragments"), json::parse(R"([{"text":"héllo "},
      {"text":"Kappa","emoticon":{"emoticon_id":"25","emoticon_set_id":""}},{"text":" x "},
      {"text":"Kappa","emoticon":{"emoticon_id":"25","emoticon_set_id":""}}])"));
  EXPECT_EQ(body.at("emoticons"),
            json::parse(R"([{"_id":"25","begin":6,"end":10},{"_id":"25","begin":14,"end":18}])"));

  live.emotes = {{"25", 6, 40}};  // positions past the text: no emote
  const auto plain = json::parse(commentLine(live, STARTED_MS, 0)).as_object();
  EXPECT_EQ(plain.at("message").at("fragments"),
            json::parse(R"([{"text":"héllo Kappa x Kappa"}])"));
  EXPECT_FALSE(plain.at("message").as_object().contains("emoticons"));
}

TEST(ChatRecordTest, EveryTextAndTimeReadsBackAsItWas) {
  const struct {
    std::string text;
    std::int64_t sentMs;
    std::string_view createdAt;
    double offset;
  } cases[] = {
      {R"(a "quoted" \ back\slash)", STARTED_MS + 5, "2023-11-14T22:13:20.005Z", 0.005},
      {"tab\tcr\rlf\nbell\x07 \xF0\x9F\x98\x82", STARTED_MS + 3600000, "2023-11-14T23:13:20.000Z",
       3600},
      {"before the start", STARTED_MS - 1500, "2023-11-14T22:13:18.500Z", -1.5},
      {"leap day", 951782400120, "2000-02-29T00:00:00.120Z", -748217599.88},
  };
  for (const auto& test : cases) {
    auto live = message(0, test.text);
    // Replaces the time that message() worked out, which would add 250 ms.
    live.sent_ms = test.sentMs;
    live.display_name = "Q\"uote";
    const auto comment = json::parse(commentLine(live, STARTED_MS, 0)).as_object();
    EXPECT_EQ(comment.at("message").at("body").as_string(), test.text);
    EXPECT_EQ(comment.at("message").at("fragments"),
              json::array({json::object{{"text", test.text}}}));
    EXPECT_EQ(comment.at("commenter").at("display_name"), "Q\"uote");
    EXPECT_EQ(comment.at("created_at").as_string(), test.createdAt);
    // An offset such as 3600 may be parsed as an integer, which as_double would refuse; to_number
    // takes either kind.
    EXPECT_DOUBLE_EQ(comment.at("content_offset_seconds").to_number<double>(), test.offset);
  }
}

// The texts are worked out once a second: a message of the same second, of the next one, of
// one before and of one before the epoch each read as their own time.
TEST(ChatRecordTest, TimeTextsInAnyOrderReadAsTheirTimes) {
  const struct {
    std::int64_t ms;
    std::string_view text;
  } cases[] = {
      {STARTED_MS + 250, "2023-11-14T22:13:20.250Z"},
      {STARTED_MS + 999, "2023-11-14T22:13:20.999Z"},
      {STARTED_MS + 1000, "2023-11-14T22:13:21.000Z"},
      {STARTED_MS - 1, "2023-11-14T22:13:19.999Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {-1000, "1969-12-31T23:59:59.000Z"},
      {-1001, "1969-12-31T23:59:58.999Z"},
      {951782400120, "2000-02-29T00:00:00.120Z"},
  };
  // One object for all cases, so that whatever it keeps from one time is there when the next is
  // asked for. Times before the epoch must round down: -1 is 999 ms into the second before it,
  // where plain division would give second 0.
  TimeTexts times;
  for (const auto& test : cases)
    EXPECT_EQ(times.text(test.ms), test.text) << test.ms;
}

TEST(RecordingTest, WritesOnFlushAndFindsRangesAsTheyClose) {
  TempDir dir;
  Ranges listener;
  Recording recording(dir.path(), sampleStream(), laughter(), listener);
  const auto file = dir.path() / "channels/MossyKettle/live/4711/chat.jsonl";
  EXPECT_EQ(recording.folder(), file.parent_path());
  feedBurst(recording, 100);
  // Adding alone leaves the file without lines; they appear with the flush.
  EXPECT_TRUE(linesOf(file).empty());
  ASSERT_TRUE(recording.flush());
  EXPECT_EQ(linesOf(file).size(), 15u);
  const auto ranges = listener.ranges();
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].first, "laughter");
  // The laughing messages span 7 seconds, from 100.25 to 107.25; the range reported around them is
  // wider.
  EXPECT_EQ(ranges[0].second.end - ranges[0].second.start, 17s);
  EXPECT_TRUE(std::filesystem::exists(recording.folder() / "stream.json"));
}

TEST(RecordingTest, ARestartContinuesTheSameFileAfterACutLine) {
  TempDir dir;
  Ranges listener;
  {
    // Ends with its block and without a flush, so the 8 messages counted below must have been
    // written when it was destroyed. It also has to be gone before the cut line is appended, or
    // its lines could land after that one.
    Recording first(dir.path(), sampleStream(), laughter(), listener);
    for (int i = 0; i < 8; ++i)
      first.add(message(100 + i, "LUL"), 0);
  }
  const auto file = dir.path() / "channels/MossyKettle/live/4711/chat.jsonl";
  {
    std::ofstream cut(file, std::ios::app);
    cut << R"({"_id":"cut","created_at":"2023-11)";
  }
  Recording second(dir.path(), sampleStream(), laughter(), listener);
  // The cut line is not counted as a message.
  EXPECT_EQ(second.messages(), 8);
  for (int i = 8; i < 15; ++i)
    second.add(message(100 + i, "so anyway"), 0);
  ASSERT_TRUE(second.flush());
  // The burst begun before the restart closes after it.
  ASSERT_EQ(listener.ranges().size(), 1u);
  const auto lines = linesOf(file);
  // 8 lines from the first run, the cut one and 7 from the second. The cut line stays as it was,
  // and m108 starts on a line of its own.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[8], R"({"_id":"cut","created_at":"2023-11)");
  EXPECT_EQ(json::parse(lines[9]).at("_id"), "m108");
}

TEST(RecordingTest, TheStretchBeforeItContinuesIsAGapWithItsReason) {
  const struct {
    bool paused;  // else killed: the last line is what is known
    double from;
    std::string_view reason;
  } cases[] = {
      {true, 300, "recording was turned off"},
      {false, 107.25, "the recording was interrupted"},
  };
  for (const auto& test : cases) {
    // A new folder for each case, so that the gap noted in one is not found by the next.
    TempDir dir;
    Ranges listener;
    {
      Recording first(dir.path(), sampleStream(), laughter(), listener);
      for (int i = 0; i < 8; ++i)
        first.add(message(100 + i, "LUL"), 0);
      // 300 seconds into the stream, which becomes the start of the gap. Without a pause the gap
      // starts at the last message, 107.25.
      if (test.paused) first.pause(STARTED_MS + 300000, "recording was turned off");
    }
    Recording second(dir.path(), sampleStream(), laughter(), listener);
    // Opening the recording notes no gap; noteResumed does, and its time, 420 seconds in, is the
    // gap's end.
    EXPECT_TRUE(second.gaps().empty());
    second.noteResumed(STARTED_MS + 420000);
    ASSERT_EQ(second.gaps().size(), 1u) << test.reason;
    EXPECT_DOUBLE_EQ(second.gaps()[0].from, test.from);
    EXPECT_DOUBLE_EQ(second.gaps()[0].to, 420);
    EXPECT_EQ(second.gaps()[0].reason, test.reason);
    // Noted once: a third run lists it from the gaps file, and no other.
    Recording third(dir.path(), sampleStream(), laughter(), listener);
    third.noteResumed(STARTED_MS + 420000);
    ASSERT_EQ(third.gaps().size(), 1u);
    EXPECT_EQ(third.gaps()[0].reason, test.reason);
  }
}

TEST(RecordingTest, KeepsTheActivityOfTheLastHourOnly) {
  TempDir dir;
  Ranges listener;
  Recording recording(dir.path(), sampleStream(), laughter(), listener);
  // Two hours, a message every 5 seconds; every fourth laughs.
  for (int second = 0; second < 7200; second += 5)
    recording.add(message(second, second % 20 == 0 ? "LUL" : "hm"), 0);
  // The last message is at 7195.25, and the half hour ends at 7200. Its 180 counts cover 10
  // seconds each, which hold two messages at one every 5 seconds.
  const auto lastHalfHour = recording.activity(1800);
  EXPECT_EQ(lastHalfHour.from, 7200 - 1800);
  ASSERT_EQ(lastHalfHour.total.size(), 180u);
  EXPECT_EQ(lastHalfHour.total.front(), 2);
  EXPECT_EQ(lastHalfHour.total.back(), 2);
  // Asks for four hours and gets the one that is kept: 360 counts, starting at 3600.
  const auto asMuchAsKept = recording.activity(4 * 3600);
  EXPECT_EQ(asMuchAsKept.from, 7200 - 3600);
  ASSERT_EQ(asMuchAsKept.total.size(), 360u);
  ASSERT_EQ(asMuchAsKept.categories.size(), 1u);
  const auto& laughs = asMuchAsKept.categories[0].second;
  ASSERT_EQ(laughs.size(), 360u);
  // A laugh comes every 20 seconds, so the first two counts together hold one, the message at
  // 3600.
  EXPECT_EQ(laughs[0] + laughs[1], 1);
}

TEST(RecordingTest, AFullDiskStopsTheRecordingAndKeepsWhatWasWritten) {
  // Writing to /dev/full fails as if the disk were full; systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  Ranges listener;
  Recording recording(dir.path(), sampleStream(), laughter(), listener);
  recording.add(message(1, "hello"), 0);
  ASSERT_TRUE(recording.flush());
  const auto file = recording.folder() / "chat.jsonl";
  // The chat file's place taken by a device that is always full.
  std::filesystem::remove(file);
  std::filesystem::create_symlink("/dev/full", file);
  Recording full(dir.path(), sampleStream(), laughter(), listener);
  full.add(message(2, "hello again"), 0);
  // The message was accepted before; the failed write shows at the flush.
  EXPECT_FALSE(full.flush());
  EXPECT_TRUE(full.stopped());
  EXPECT_EQ(listener.stopped(), "the disk is full");
  full.add(message(3, "not taken"), 0);
  // Still the one taken before the stop; the message added after it is refused.
  EXPECT_EQ(full.messages(), 1);
}

TEST(RecorderTest, RecordsTheChatOfALiveChannelAndNotesEveryGap) {
  TempDir dir;
  Ranges listener;
  sandbox::ChatService server;
  // Atomic because the recorder may read the clock on another thread, and declared before the
  // recorder so that it outlives it.
  std::atomic<std::int64_t> now{STARTED_MS + 500000};
  Recorder::Options options{
      dir.path(), server.endpoint(), {}, {10ms, 40ms}, [&] { return now.load(); }, 20ms, {}};
  Recorder recorder(options, listener);
  recorder.record(sampleStream(), laughter());
  // Lines sent before the client has joined would not reach it.
  ASSERT_TRUE(server.waitForJoins("mossykettle"));
  auto line = [](int i, std::string text) {
    return sandbox::privmsgLine({"mossykettle", "100", "viewer", "Viewer", "7",
                                 "id-" + std::to_string(i), STARTED_MS + i * 1000, text, ""});
  };
  for (int i = 0; i < 8; ++i)
    server.sendToChannel("mossykettle", line(i, "LUL"));
  // All 8 must have arrived before the connection is closed, or lines still on their way could be
  // lost and the file would not reach 15.
  ASSERT_TRUE(
      velorin::testing::waitUntil([&] { return recorder.recordings().front()->messages() == 8; }));
  now += 1000;
  server.closeConnections();
  // The second join shows that the recorder has connected again by itself.
  ASSERT_TRUE(server.waitForJoins("mossykettle", 2));
  for (int i = 8; i < 15; ++i)
    server.sendToChannel("mossykettle", line(i, "hm"));
  const auto file = dir.path() / "channels/MossyKettle/live/4711/chat.jsonl";
  // Flushed without being asked.
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return linesOf(file).size() == 15; }));
  // Takes the display name, "MossyKettle", while the chat server knows the channel as
  // "mossykettle".
  const auto folder = recorder.finish("MossyKettle", "recording was turned off");
  ASSERT_TRUE(folder);
  EXPECT_EQ(listener.ranges().size(), 1u);
  const auto gaps = linesOf(*folder / "gaps.jsonl");
  // Just the lost connection is noted: finishing adds no gap, though it is given a reason too.
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(json::parse(gaps[0]).at("reason"), "the server closed the connection");
  // The channel is no longer being recorded, so a second finish has no folder to return.
  EXPECT_FALSE(recorder.finish("MossyKettle", "recording was turned off"));
}

// A batch waits for more messages only while the chat still sends: here it would wait an
// hour, yet the message goes to its recording once the connection has read all there is.
TEST(RecorderTest, AMessageWaitsForNoMoreOnceTheConnectionHasCaughtUp) {
  TempDir dir;
  Ranges listener;
  sandbox::ChatService server;
  Recorder::Options options;
  options.data = dir.path();
  options.server = server.endpoint();
  // A clock that stands still, so no wait in this test can end by its time moving on.
  options.clock = [] { return STARTED_MS; };
  options.batch_wait = std::chrono::hours(1);
  Recorder recorder(options, listener);
  recorder.record(sampleStream(), laughter());
  ASSERT_TRUE(server.waitForJoins("mossykettle"));
  server.sendToChannel("mossykettle",
                       sandbox::privmsgLine({"mossykettle", "100", "viewer", "Viewer", "7", "id-1",
                                             STARTED_MS, "LUL", ""}));
  // waitUntil would give up long before an hour, so a batch that sat out its full wait fails here.
  EXPECT_TRUE(
      velorin::testing::waitUntil([&] { return recorder.recordings().front()->messages() == 1; }));
}

}  // namespace
}  // namespace velorin::live
