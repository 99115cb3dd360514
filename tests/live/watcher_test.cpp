/*
 * Runs a Watcher against sandbox chat and Helix services and follows a stream from going live to
 * having its results stored. The fixture's options() points the watcher at those services and at a
 * temporary directory, with callbacks that read and write the fixture's own fields. The watcher's
 * work shows up some time after its cause, so the tests wait for a join, a message count or a
 * phase before they take the next step. Results are then read back from state() and from the files
 * on disk.
 */
#include "live/watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <fstream>
#include <mutex>

#include "apiclient/helix/helix.h"
#include "cli/analyse_command.h"
#include "common/files.h"
#include "models/category.h"
#include "sandbox/chat_service.h"
#include "sandbox/helix_service.h"
#include "support/live_fixture.h"
#include "support/temp_dir.h"
#include "support/twitch_fixture.h"
#include "support/wait_until.h"

namespace velorin::live {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace json = boost::json;

json::value readJson(const fs::path& file) {
  // A file that can't be read gives a null JSON value, while text that isn't JSON makes
  // json::parse throw and so fails the test.
  const auto text = common::readWholeFile(file);
  return text ? json::parse(*text) : json::value();
}

using velorin::testing::lineCount;
using velorin::testing::TempDir;
using velorin::testing::waitUntil;

// The registry's part: one Helix client that never needs renewing.
class Owner final : public apiclient::helix::HelixOwner {
 public:
  explicit Owner(apiclient::helix::HelixClient client) : _client(std::move(client)) {}
  // Does nothing, so getHelix() hands out the same client for the owner's whole life.
  void refreshToken() override {}
  apiclient::helix::HelixClient getHelix() const override { return _client; }

 private:
  apiclient::helix::HelixClient _client;
};

// The watchers are local to the tests, so they are destroyed before these members, which their
// callbacks reach through `this`.
class WatcherTest : public velorin::testing::TwitchTest {
 protected:
  WatcherTest() { velorin::testing::addLiveStream(helix); }

  // The 10 s default leaves a test time to add a VOD while the watcher looks for it; a short time
  // lets the search run out within the test.
  Watcher::Options options(std::chrono::milliseconds vodSearchTime = 10s) {
    Watcher::Options options;
    options.recorder = {dir.path(),
                        chat.endpoint(),
                        {},
                        {10ms, 40ms},
                        [] {
                          return std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                              .count();
                        },
                        20ms,
                        {}};
    options.pollInterval = 50ms;
    options.vodCheckInterval = 50ms;
    options.vodSearchTime = vodSearchTime;
    auto helixOptions = apiclient::helix::HelixOptions{};
    helixOptions.bearer_token = TOKEN;
    auto owner = std::make_shared<Owner>(
        std::make_shared<const apiclient::helix::Helix>(CLIENT_ID, std::move(helixOptions)));
    // The callback holds a share of the owner, so the client lives as long as some copy of these
    // options does.
    options.helix = [owner] { return owner; };
    // Builds the list anew at each call, so changing recordingOn takes effect on a running
    // watcher. MossyKettle is put in front, which makes it watched[0] and QuietLantern watched[1].
    options.watched = [this] {
      std::vector<WatchedChannel> watched{{"200", "quietlantern", "QuietLantern"}};
      if (recordingOn) watched.insert(watched.begin(), {"100", "mossykettle", "MossyKettle"});
      return watched;
    };
    // Makes a new Category at each call, so two watchers in one test don't share ranges through a
    // common object.
    options.categories = [](const WatchedChannel&) {
      auto category = std::make_shared<models::Category>("laughter", models::ChannelId(100));
      category->addEmote("LUL");
      return Categories{category};
    };
    options.onRange = [this](const LiveStream& stream, const std::string& category,
                             const common::HighlightRange&) {
      // The test reads ranges while the watcher is running, so both sides take this mutex.
      const std::lock_guard lock(mutex);
      ranges.push_back(stream.display_name + " " + category);
    };
    options.onChanged = [this] { ++changes; };
    return options;
  }

  // A burst of laughter 20 seconds into the stream, then calm.
  void sendChat(int from, int to) { velorin::testing::sendLiveChat(chat, from, to); }

  // Copies the first recording out of the state, so the result stays valid after the state is
  // gone; nullopt when there is no recording yet.
  std::optional<RecordingSnapshot> recording(const Watcher& watcher) {
    const auto state = watcher.state();
    if (state.recordings.empty()) return std::nullopt;
    return state.recordings.front();
  }

  // Looks at the phase of the moment only, so a phase that comes and goes quickly can be missed.
  // Wait for phases that last until the test changes something, or for the final one.
  bool reaches(const Watcher& watcher, RecordingPhase phase) {
    return waitUntil([&] {
      const auto found = recording(watcher);
      return found && found->phase == phase;
    });
  }

  fs::path chatFile() const { return velorin::testing::liveChatFile(dir.path()); }

  TempDir dir;
  sandbox::ChatService chat;
  std::mutex mutex;
  std::vector<std::string> ranges;
  std::atomic<int> changes{0};
  std::atomic<bool> recordingOn{true};  // MossyKettle is on the watch list
};

TEST_F(WatcherTest, RecordsALiveChannelThenStoresItsResultsAsThoseOfItsVod) {
  Watcher watcher(options());
  watcher.start();
  ASSERT_TRUE(chat.waitForJoins("mossykettle"));
  EXPECT_TRUE(reaches(watcher, RecordingPhase::Recording));
  // One request asks for every watched channel.
  const auto asked = requests_to(helix.path("streams")).front();
  EXPECT_EQ(asked.query_values("user_id"), (std::vector<std::string>{"100", "200"}));
  const auto state = watcher.state();
  ASSERT_EQ(state.watched.size(), 2u);
  EXPECT_TRUE(state.watched[0].live);
  EXPECT_FALSE(state.watched[1].live);
  EXPECT_EQ(state.recordings.front().title, "Cosy evening");

  sendChat(0, 30);
  ASSERT_TRUE(waitUntil([&] { return recording(watcher)->messages == 30; }));
  // The range is reported through its own callback, so the message count above doesn't prove that
  // it has arrived. Comparing the whole list also shows that the burst was reported once.
  ASSERT_TRUE(waitUntil([&] {
    const std::lock_guard lock(mutex);
    return ranges == std::vector<std::string>{"MossyKettle laughter"};
  }));
  // One snapshot serves all the checks below, so they describe the same moment.
  const auto live = *recording(watcher);
  ASSERT_EQ(live.ranges.size(), 1u);
  EXPECT_EQ(live.ranges[0].second.size(), 1u);
  // Index 2 is where the burst falls: 10 messages in all, 8 of which count for laughter.
  EXPECT_EQ(live.activity.categories.at(0).second.at(2), 8);
  EXPECT_EQ(live.activity.total.at(2), 10);

  helix.remove_stream("4711");
  ASSERT_TRUE(reaches(watcher, RecordingPhase::LookingForVod));
  // Counted only after the phase has moved on, when the stream's end has been noticed.
  EXPECT_EQ(lineCount(chatFile()), 30u);
  // Created one second after the stream's start at 22:13:20, so the check of created_at at the end
  // can tell the VOD's date from the stream's.
  auto vod = sandbox::makeVideo("999", "100", "Cosy evening", "2023-11-14T22:13:21Z");
  vod["stream_id"] = "4711";
  helix.add_video(sandbox::makeVideo("998", "100"));  // another stream's
  helix.add_video(std::move(vod));
  ASSERT_TRUE(reaches(watcher, RecordingPhase::Done));
  EXPECT_EQ(recording(watcher)->videoId, "999");
  EXPECT_FALSE(watcher.busy());

  // The same results as the analysis of the recorded file from the command line, named for
  // the VOD.
  const TempDir other;
  // A separate directory keeps the command's output apart from the watcher's, which it is compared
  // with.
  const auto copy = other.path() / "999.jsonl";
  fs::copy_file(chatFile(), copy);
  // The start given is the stream's, not the VOD's later 22:13:21, so both analyses count from the
  // same moment.
  ASSERT_EQ(cli::runSubcommand({"analyse", "--data", other.path().string(), "--category",
                                "laughter=LUL", "--channel", "MossyKettle", "--video-start",
                                "2023-11-14T22:13:20Z", copy.string()}),
            0);
  // The test doesn't assume what the command calls its results folder: it lists the channel's
  // folder and requires exactly one entry.
  std::vector<fs::path> analysed;
  for (const auto& entry : fs::directory_iterator(other.path() / "channels/MossyKettle"))
    analysed.push_back(entry.path());
  ASSERT_EQ(analysed.size(), 1u);
  const auto stored = dir.path() / "channels/MossyKettle/999";
  for (const auto* file : {"laughter/timestamps.txt", "activity.json"}) {
    const auto expected = common::readWholeFile(analysed[0] / file);
    ASSERT_TRUE(expected) << file;
    // Two empty files would compare equal and prove nothing. A missing stored file can't pass
    // either, since nullopt differs from the expected text.
    EXPECT_FALSE(expected->empty()) << file;
    EXPECT_EQ(common::readWholeFile(stored / file), expected) << file;
  }
  // Shown like any VOD's results: under the VOD's title and date, not the file's name.
  const json::value video = readJson(stored / "video.json");
  EXPECT_EQ(video.at("title"), "Cosy evening");
  EXPECT_EQ(video.at("created_at"), "2023-11-14T22:13:21Z");
}

TEST_F(WatcherTest, WithoutAVodTheResultsStayUnderTheStream) {
  // No VOD is added in this test, so the search ends after 200 ms and the recording reaches Done
  // without a video id.
  Watcher watcher(options(200ms));
  watcher.start();
  ASSERT_TRUE(chat.waitForJoins("mossykettle"));
  sendChat(0, 30);
  ASSERT_TRUE(waitUntil([&] { return recording(watcher)->messages == 30; }));
  helix.remove_stream("4711");
  ASSERT_TRUE(reaches(watcher, RecordingPhase::Done));
  EXPECT_EQ(recording(watcher)->videoId, std::nullopt);
  const auto folder = dir.path() / "channels/MossyKettle/live/4711";
  EXPECT_TRUE(fs::exists(folder / "laughter/timestamps.txt"));
  EXPECT_TRUE(fs::exists(folder / "activity.json"));
  EXPECT_TRUE(fs::exists(folder / "chat.jsonl"));
  const json::value video = readJson(folder / "video.json");
  EXPECT_EQ(video.at("title"), "Cosy evening");  // the stream's
  EXPECT_EQ(video.at("created_at"), "2023-11-14T22:13:20Z");
}

TEST_F(WatcherTest, AWatcherStartedAgainContinuesTheFileOfTheRunningStream) {
  {
    // The inner scope destroys the first watcher before the second one opens the same chat file.
    Watcher watcher(options());
    watcher.start();
    ASSERT_TRUE(chat.waitForJoins("mossykettle"));
    sendChat(0, 10);
    ASSERT_TRUE(waitUntil([&] { return recording(watcher)->messages == 10; }));
    watcher.stop();
    EXPECT_EQ(lineCount(chatFile()), 10u);
  }
  Watcher again(options());
  again.start();
  // The chat service still counts the first watcher's join, so the second watcher's is number 2.
  ASSERT_TRUE(chat.waitForJoins("mossykettle", 2));
  ASSERT_TRUE(reaches(again, RecordingPhase::Recording));
  sendChat(10, 30);
  // 10 messages from before the restart and 20 new ones: the count carries on from the file
  // instead of starting at 0.
  ASSERT_TRUE(waitUntil([&] { return recording(again)->messages == 30; }));
  again.stop();
  EXPECT_EQ(lineCount(chatFile()), 30u);
  // The ranges cover the whole stream: the burst came before the restart.
  EXPECT_EQ(recording(again)->ranges.at(0).second.size(), 1u);
}

TEST_F(WatcherTest, RecordingTurnedOffAndOnAgainListsTheStretchBetweenAsAGap) {
  Watcher watcher(options());
  watcher.start();
  ASSERT_TRUE(chat.waitForJoins("mossykettle"));
  sendChat(0, 10);
  ASSERT_TRUE(waitUntil([&] { return recording(watcher)->messages == 10; }));
  recordingOn = false;
  ASSERT_TRUE(reaches(watcher, RecordingPhase::LookingForVod));
  // The phase alone doesn't show that the channel was left. Messages sent before the PART could
  // still be recorded and would spoil the count of 20 below.
  ASSERT_TRUE(chat.waitForLines([](const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(), "PART #mossykettle") != lines.end();
  }));
  sendChat(10, 20);  // the channel was left: not recorded
  recordingOn = true;
  ASSERT_TRUE(chat.waitForJoins("mossykettle", 2));
  ASSERT_TRUE(reaches(watcher, RecordingPhase::Recording));
  sendChat(20, 30);
  // 10 from before the gap and 10 from after it; the 10 sent in between are missing.
  ASSERT_TRUE(waitUntil([&] { return recording(watcher)->messages == 20; }));
  const auto gaps = recording(watcher)->gaps;
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].reason, "recording was turned off");
  EXPECT_LT(gaps[0].from, gaps[0].to);
  watcher.stop();
  EXPECT_EQ(lineCount(chatFile()), 20u);
  // The pages read the gaps from the recording's folder.
  const auto stored = common::readWholeFile(chatFile().parent_path() / "gaps.jsonl");
  ASSERT_TRUE(stored);
  // json::parse accepts a single document, so this also fails if the file lists a second gap.
  EXPECT_EQ(json::parse(*stored).at("reason"), "recording was turned off");
}

}  // namespace
}  // namespace velorin::live
