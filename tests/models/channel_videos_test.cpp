/*
 * Checks how a channel's videos are listed as JSON summaries, either the latest ones or those with
 * given ids, and how a failing Helix answer changes the listing. Most tests add videos to the
 * sandbox, call load() to fill the registry and then use list(), which returns the JSON together
 * with the printed text. Helix answers are cached, so a test that needs a fresh failure flushes
 * the cache first. Token tests count the tokens granted, to tell a renewal from a reused client.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "apiclient/api.h"
#include "apiclient/helix/helix.h"
#include "apiclient/helix/token_retry.h"
#include "app/listing_commands.h"
#include "common/files.h"
#include "models/channel.h"
#include "models/davudov.h"
#include "models/video_summary.h"
#include "support/console_capture.h"
#include "support/job_fixture.h"

namespace velorin::models {
namespace {

namespace json = boost::json;
namespace sandbox = velorin::sandbox;
using sandbox::Reply;
using ::testing::HasSubstr;

// Sets the process's time zone for the test and restores the earlier one afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned. An empty optional records that TZ was not set at all, which differs from an empty
    // value.
    if (const char* previous = std::getenv("TZ")) _previous = previous;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Objects of this class must end in the reverse order of their creation, as nested scopes do,
  // since each one restores the zone it found.
  ~TimeZone() {
    if (_previous)
      ::setenv("TZ", _previous->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // A copy would restore the old zone a second time, at some other moment.
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> _previous;
};

TEST(VideoSummaryTest, ThumbnailPlaceholdersBecome300) {
  // Whatever stands between "%{" and the next "}" is replaced, even nothing. In the last case the
  // first "}" closes the placeholder and the second one stays as text. Without a closing "}" the
  // address is left as it is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "../NotFound.png"},
      {"https://cdn/x/thumb0-%{width}x%{height}.jpg", "https://cdn/x/thumb0-300x300.jpg"},
      {"https://cdn/%{w}%{h}/a}b", "https://cdn/300300/a}b"},
      {"https://cdn/plain.jpg", "https://cdn/plain.jpg"},
      {"https://cdn/%{open.jpg", "https://cdn/%{open.jpg"},
      {"%{}-%{a}}", "300-300}"},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(thumbnailOf(address), expected) << address;
}

TEST(VideoSummaryTest, TheDateIsTheLocalCalendarDateOfTheUtcCreationTime) {
  {
    // The sign in a POSIX TZ string is reversed: "EET-2" is ahead of UTC and "XST5" behind it.
    const TimeZone east("EET-2");  // two hours east of UTC, no daylight saving
    EXPECT_EQ(localDateOf("2020-05-04T23:30:00Z"), "2020-05-05");
    // 21:59:59 UTC is 23:59:59 local time, the last second of the year; one second later the local
    // date is already 2021-01-01.
    EXPECT_EQ(localDateOf("2020-12-31T21:59:59Z"), "2020-12-31");
    EXPECT_EQ(localDateOf("2020-12-31T22:00:00Z"), "2021-01-01");
  }
  {
    const TimeZone west("XST5");  // five hours west
    // 03:00 UTC less five hours is 22:00 on the day before.
    EXPECT_EQ(localDateOf("2020-05-04T03:00:00Z"), "2020-05-03");
  }
  const TimeZone utc("UTC0");
  EXPECT_EQ(localDateOf("2020-05-04T23:30:00Z"), "2020-05-04");
  // Only the exact form with "T", whole seconds and a capital "Z" is accepted, and month 13 is
  // refused too.
  for (const char* text : {"", "2020-05-04T23:30:00", "2020-05-04T23:30:00.5Z",
                           "2020-05-04 23:30:00Z", "2020-13-04T23:30:00Z", "2020-05-04T23:30:00z"})
    EXPECT_THROW(localDateOf(text), std::invalid_argument) << text;
}

class ChannelVideosTest : public velorin::testing::JobTest {
 protected:
  // Channel 222 exists in Helix, but the registry doesn't hold it, which the processing test
  // relies on.
  ChannelVideosTest() { helix.add_user(sandbox::makeUser("222", "other", "Other")); }

  void addVideo(const std::string& id, const std::string& created_at = "2020-05-04T12:00:00Z") {
    helix.add_video(sandbox::makeVideo(id, std::to_string(CHANNEL), "Stream " + id, created_at));
  }
  // Looks the channel up in the registry at each call, so a test must have called load() before
  // it.
  std::shared_ptr<Channel> channel() const { return registry->getChannel(CHANNEL); }

  // Runs the listing and answers its JSON and what it printed.
  std::pair<json::value, std::string> list(const std::vector<std::string>& ids = {}) {
    velorin::testing::ConsoleCapture printed;
    auto listing = json::value_from(channel()->getVideos(ids));
    return {std::move(listing), printed.text()};
  }

  // Only for a listing that is an array. The error record is an object, so the tests compare that
  // one whole.
  static std::vector<std::string> idsOf(const json::value& listing) {
    std::vector<std::string> ids;
    for (const auto& summary : listing.as_array())
      ids.emplace_back(summary.at("id").as_string());
    return ids;
  }

  // Pins the zone, so the dates in the expected summaries don't depend on the machine that runs
  // the tests.
  TimeZone utc{"UTC0"};
};

TEST_F(ChannelVideosTest, TheLatestVodsAreTheFirstNineOfTheUsersVideos) {
  for (int id = 1000; id < 1012; ++id)
    addVideo(std::to_string(id));
  // Added last, as the thirteenth video, so it stays out of the latest nine and is asked for by
  // its id further down.
  auto empty = sandbox::makeVideo("999", std::to_string(CHANNEL), "No picture");
  empty["thumbnail_url"] = "";
  empty["description"] = "Long day";
  helix.add_video(std::move(empty));
  load();
  const auto [listing, printed] = list();
  EXPECT_EQ(printed, "");
  EXPECT_EQ(idsOf(listing), (std::vector<std::string>{"1000", "1001", "1002", "1003", "1004",
                                                      "1005", "1006", "1007", "1008"}));
  EXPECT_EQ(listing.at(0), json::parse(R"({"id":"1000","title":"Stream 1000",)"
                                       R"("date":"2020-05-04","desc":"",)"
                                       R"("thumbnail":"https://static-cdn.jtvnw.net/cf_vods/)"
                                       R"(d2nvs31859zcd8/1000/thumb/thumb0-300x300.jpg",)"
                                       R"("url":"https://www.twitch.tv/videos/1000",)"
                                       R"("clipped":false,"channelId":111,"processing":false,)"
                                       R"("duration":"3h8m33s"})"));
  const auto listed = requests_to(helix.path("videos"));
  ASSERT_EQ(listed.size(), 1u);
  // The limit is sent to Helix, so a single request is enough and nothing beyond nine has to be
  // fetched.
  EXPECT_EQ(listed[0].query_value("first"), "9");

  const auto [given, none] = list({"999"});
  EXPECT_EQ(given.at(0).at("thumbnail"), "../NotFound.png");
  EXPECT_EQ(given.at(0).at("desc"), "Long day");
}

TEST_F(ChannelVideosTest, ClippedFollowsTheResultsFolder) {
  addVideo("1000");
  load();
  EXPECT_EQ(list({"1000"}).first.at(0).at("clipped"), false);
  // A folder for the video under the channel's name is enough to make it clipped. The flag follows
  // the disk at each listing, so removing the results clears it again.
  std::filesystem::create_directories(results() / NAME / "1000" / "laugh");
  EXPECT_EQ(list({"1000"}).first.at(0).at("clipped"), true);
  registry->resultsStore().removeVideo(NAME, "1000");
  EXPECT_EQ(list({"1000"}).first.at(0).at("clipped"), false);
}

TEST_F(ChannelVideosTest, ProcessingFollowsTheChannelsProcessingSet) {
  addVideo("1000");
  addVideo("1001");
  load();
  EXPECT_TRUE(registry->getProcessingVideos().empty());
  const velorin::testing::ConsoleCapture quiet;
  registry->jobs().enterJob(CHANNEL, "1001", nullptr);
  // This job must not show up below: getProcessingVideos() goes through the registered channels,
  // so the list holds only video 1001.
  registry->jobs().enterJob(222, "2000", nullptr);  // a channel that is not registered
  const auto [listing, printed] = list({"1000", "1001"});
  EXPECT_EQ(listing.at(0).at("processing"), false);
  EXPECT_EQ(listing.at(1).at("processing"), true);
  const auto running = registry->getProcessingVideos();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].id, "1001");
  EXPECT_TRUE(running[0].processing);
  registry->jobs().leaveProcessing(CHANNEL, "1001");
  EXPECT_TRUE(registry->getProcessingVideos().empty());
}

TEST_F(ChannelVideosTest, AFailedListingLeavesItsChannelOutOfTheRunningVideos) {
  load();
  const velorin::testing::ConsoleCapture quiet;
  registry->jobs().enterJob(CHANNEL, "1000", nullptr);
  // The running videos are described by listing them from Helix. When that fails, the channel is
  // left out and the status printed, though its job is still entered.
  server.script("GET", helix.path("videos"), {Reply::json(R"({"status":500})", 500)});
  velorin::testing::ConsoleCapture printed;
  EXPECT_TRUE(registry->getProcessingVideos().empty());
  EXPECT_THAT(printed.text(), HasSubstr("500"));
}

TEST_F(ChannelVideosTest, AGivenIdThatHelixRefusesIsSkipped) {
  load();
  // Answers by the id asked for: 400 for "1" and a video for other ids. So one listing meets a
  // refusal and a success, and the refusal must not end it.
  server.route("GET", helix.path("videos"), [](const sandbox::ReceivedRequest& request) {
    const auto id = request.query_value("id").value_or("");
    if (id == "1") return Reply::json(R"({"error":"Bad Request","status":400})", 400);
    const json::object answer{{"data", json::array{sandbox::makeVideo(id, "111")}},
                              {"pagination", json::object()}};
    return Reply::json(json::serialize(answer));
  });
  const auto [listing, printed] = list({"1", "2"});
  EXPECT_EQ(idsOf(listing), std::vector<std::string>{"2"});
  EXPECT_THAT(printed, HasSubstr("400"));
  EXPECT_THAT(printed, ::testing::EndsWith("\nVideo not found.\n"));
}

TEST_F(ChannelVideosTest, AnUnknownIdIsSkippedAndAnotherErrorStatusFailsTheListing) {
  addVideo("1000");
  load();
  const auto [listing, printed] = list({"4040", "1000"});
  EXPECT_EQ(idsOf(listing), std::vector<std::string>{"1000"});
  // An unknown id brings an empty answer and not an error status, so no status is printed before
  // this line, unlike for a refused id.
  EXPECT_EQ(printed, "Video not found.\n");
  // Without this, video 1000 would come from the cached answer of the listing above and the 503
  // would not be met.
  apiclient::API::flush_cache();
  server.script("GET", helix.path("videos"), {Reply::json(R"({"status":503})", 503)});
  EXPECT_EQ(list({"1000"}).first, json::parse(R"({"error":"An unexpected error occurred."})"));
}

// A token that a job renewed serves the listing at once: the channel keeps no client of
// its own that could still hold the stale one.
TEST_F(ChannelVideosTest, TheListingTakesTheTokenThatTheRegistryRenewed) {
  addVideo("1000");
  addVideo("1001");
  load();
  tokens.expire_tokens();
  const velorin::testing::ConsoleCapture quiet;
  registry->refreshToken();
  // Counted after the renewal, so an equal count at the end means that the listing itself asked
  // for no further token.
  const auto granted = tokens.tokens().size();
  const auto [listing, printed] = list({"1000", "1001"});
  EXPECT_EQ(idsOf(listing), (std::vector<std::string>{"1000", "1001"}));
  EXPECT_EQ(printed, "");
  EXPECT_EQ(tokens.tokens().size(), granted);
}

TEST_F(ChannelVideosTest, A401WhenTheRegistryHasNoNewerClientAsksForANewToken) {
  addVideo("1000");
  load();
  // Goes through both paths, the latest videos and given ids. The cache is flushed in each round,
  // as a cached answer would hide the expired token.
  for (const auto& ids : {std::vector<std::string>{}, std::vector<std::string>{"1000"}}) {
    tokens.expire_tokens();
    apiclient::API::flush_cache();
    const auto granted = tokens.tokens().size();
    const auto [listing, printed] = list(ids);
    EXPECT_EQ(idsOf(listing), std::vector<std::string>{"1000"});
    EXPECT_THAT(printed, HasSubstr("Helix is out of date, refreshing.\n"));
    // Exactly one renewal: the retry works with the first new token.
    EXPECT_EQ(tokens.tokens().size(), granted + 1);
  }
}

// The user look-up is answered from the response cache, so only the listing itself meets
// the stale token: it renews the token and lists again instead of answering a short list.
TEST_F(ChannelVideosTest, AStaleTokenMetByTheListingOfACachedUserIsRenewed) {
  addVideo("1000");
  load();
  const auto client = registry->getHelix();
  // Puts the look-up by login, which the listing repeats, into the response cache before the token
  // expires.
  ASSERT_NE(client->user(apiclient::helix::UserRef(channel()->getLogin())), nullptr);
  tokens.expire_tokens();
  const auto lookUps = requests_to(helix.path("users")).size();
  const auto granted = tokens.tokens().size();
  const auto [listing, printed] = list();
  EXPECT_EQ(idsOf(listing), std::vector<std::string>{"1000"});
  EXPECT_THAT(printed, HasSubstr("401"));
  EXPECT_THAT(printed, ::testing::EndsWith("\nHelix is out of date, refreshing.\n"));
  EXPECT_EQ(tokens.tokens().size(), granted + 1);
  EXPECT_EQ(requests_to(helix.path("users")).size(), lookUps);
  // The first request met the 401 and the second, with the new token, brought the video. The
  // unchanged number of user requests shows that the look-up came from the cache.
  EXPECT_EQ(requests_to(helix.path("videos")).size(), 2u);
}

TEST_F(ChannelVideosTest, AnErrorStatusOfTheLatestVodsListingAnswersTheErrorRecord) {
  addVideo("1000");
  load();
  // Drops answers cached so far, so the listing has to ask the server and meets the 503.
  apiclient::API::flush_cache();
  server.script("GET", helix.path("videos"), {Reply::json(R"({"status":503})", 503)});
  const auto [listing, printed] = list();
  EXPECT_EQ(listing, json::parse(R"({"error":"An unexpected error occurred."})"));
  EXPECT_THAT(printed, HasSubstr("503"));
}

TEST_F(ChannelVideosTest, Repeated401sEndTheListingWithTheErrorRecord) {
  addVideo("1000");
  load();
  apiclient::API::flush_cache();
  // Sent for both paths because they fail at different requests: given ids go straight to the
  // videos, while the latest videos start with a user look-up. Renewing the token doesn't help, so
  // the bound on tries is what ends the loop.
  const auto stale = Reply::json(R"({"error":"Unauthorized","status":401})", 401);
  server.script("GET", helix.path("videos"), {stale});
  server.script("GET", helix.path("users"), {stale});
  const auto [given, printedGiven] = list({"1000"});
  EXPECT_EQ(given, json::parse(R"({"error":"An unexpected error occurred."})"));
  // One request for each allowed try, after which the whole listing becomes the error record.
  EXPECT_EQ(requests_to(helix.path("videos")).size(),
            static_cast<std::size_t>(apiclient::helix::TokenRetryAttempts::kGivenVideo));
  const auto [latest, printedLatest] = list();
  EXPECT_EQ(latest, json::parse(R"({"error":"An unexpected error occurred."})"));
  EXPECT_EQ(requests_to(helix.path("users")).size() - 1,  // the load's lookup by id
            static_cast<std::size_t>(apiclient::helix::TokenRetryAttempts::kLatestVideos));
}

TEST_F(ChannelVideosTest, TheLatestVodsOfAChannelWhoseNameNoUserHasAreTheErrorRecord) {
  load();
  apiclient::API::flush_cache();
  // Scripted after load(), which needs the user to be found. The listing's own look-up by name
  // then gets an empty answer, and with no user there is nothing to list videos for.
  server.script("GET", helix.path("users"), {Reply::json(R"({"data":[]})")});
  EXPECT_EQ(list().first, json::parse(R"({"error":"An unexpected error occurred."})"));
}

}  // namespace
}  // namespace velorin::models
