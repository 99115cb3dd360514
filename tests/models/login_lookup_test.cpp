// A channel whose display name is not its login, as with most Korean, Japanese and Chinese
// channels: every look-up goes by the login, what is stored and shown keeps the display
// name.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "common/files.h"
#include "models/channel.h"
#include "support/console_capture.h"
#include "support/job_fixture.h"

namespace velorin::models {
namespace {

namespace sandbox = velorin::sandbox;

// Starts each test with channel 333 loaded, whose login and display name share no text, so that
// using the wrong one finds nothing.
class LoginLookupTest : public velorin::testing::JobTest {
 protected:
  static constexpr ChannelId HANEUL = 333;

  // The user and emotes are served before load, which looks them up. The FrankerFaceZ room is
  // filed under the login alone.
  LoginLookupTest() {
    helix.add_user(sandbox::makeUser("333", "haneul_kr", "하늘빛"));
    emotes.set_none(HANEUL, "haneul_kr");
    emotes.set_ffz("haneul_kr", 7, {{"하늘KEK", "https://cdn.example/ffz/1"}});
    load("[333]\nlaugh = KEKW\n");
  }

  std::shared_ptr<Channel> channel() const { return registry->getChannel(HANEUL); }

  // Serves a video of 3h8m33s, longer than the burst used below, together with its chat replay.
  void addVideo(const std::string& id, const boost::json::array& comments) {
    auto video = sandbox::makeVideo(id, "333", "Great stream");
    video["duration"] = "3h8m33s";
    helix.add_video(std::move(video));
    v5.add_replay(id, velorin::testing::pagesOf(comments));
  }
};

TEST_F(LoginLookupTest, FrankerFaceZEmotesComeFromTheRoomOfTheLogin) {
  // Stops here if loading failed, since the lines below dereference the channel.
  ASSERT_TRUE(channel());
  const auto catalogue = channel()->getEmotes();
  ASSERT_EQ(catalogue.ffEmotes.size(), 1u);
  EXPECT_EQ(catalogue.ffEmotes[0].name, "하늘KEK");
  EXPECT_EQ(channel()->getName(), "하늘빛");
}

TEST_F(LoginLookupTest, LatestVideosAreListedThroughTheLogin) {
  addVideo("4000", {});
  velorin::testing::ConsoleCapture quiet;
  const auto listing = channel()->getVideos();
  EXPECT_FALSE(listing.failed);
  ASSERT_EQ(listing.videos.size(), 1u);
  EXPECT_EQ(listing.videos[0].id, "4000");
}

TEST_F(LoginLookupTest, AClipRequestSucceedsAndItsResultsGoUnderTheDisplayName) {
  boost::json::array comments;
  // The burst is placed at 100 s, and the expected clip runs around it, from 90 s to 107 s.
  velorin::testing::appendBurst(comments, 100);
  addVideo("4001", comments);
  velorin::testing::ConsoleCapture quiet;
  const auto result = registry->clipVideo(HANEUL, "4001");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200) << result->msg;
  // The folder carries the display name although the look-ups used the login.
  EXPECT_EQ(common::readWholeFile(results() / "하늘빛" / "4001" / "laugh" / "timestamps.txt"),
            "0h1m30s-0h1m47s\n");
}

}  // namespace
}  // namespace velorin::models
