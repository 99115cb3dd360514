/*
 * Runs whole analysis jobs against fake Twitch services and checks the job's answer, its console
 * lines and the files it leaves. A typical test loads a channel configuration, registers a video
 * with its pages of comments, starts the job with clip() and reads back the results; tests of a
 * fault put their own answer in front of a page with serveReplay(). The handlers run while the job
 * waits for their answer, so they are also the place from which a test cancels the job or looks at
 * its progress. onPause and pauses() show when the job waits.
 */
#include "analysis/davudov_helper.h"
#include "analysis/comment_filter.h"
#include "analysis/page_batches.h"

#include <gtest/gtest.h>

#include <fmt/core.h>
#include <boost/json.hpp>

#include <future>
#include <thread>

#include "apiclient/api.h"
#include "apiclient/helix/token_retry.h"
#include "apiclient/v5/models/comment.h"
#include "apiclient/v5/models/comment_page.h"
#include "common/files.h"
#include "common/padded_text.h"
#include "common/time_text.h"
#include "support/console_capture.h"
#include "support/job_fixture.h"
#include "support/wait_until.h"

namespace velorin::analysis {
namespace {

using namespace std::chrono_literals;
namespace sandbox = velorin::sandbox;
using sandbox::Reply;
using velorin::testing::appendBurst;
using velorin::testing::chatComment;
using velorin::testing::pagesOf;

// The failure record as the page's older answers knew it: status and message (the failure's
// kind is tested with the faults).
JobResult withoutCause(JobResult result) {
  // Works on a copy, so the caller can still check the cause of its own result.
  result.cause.reset();
  return result;
}

class DavuDovHelperTest : public velorin::testing::JobTest {
 protected:
  // Two bursts, recorded as 0h1m30s-0h1m47s and 0h3m10s-0h3m27s.
  static boost::json::array twoBursts() {
    boost::json::array comments;
    appendBurst(comments, 100);
    appendBurst(comments, 200);
    return comments;
  }
  // A burst added at 100 has emote messages from 100 to 107, and its range starts 10 seconds
  // early: 90 to 107 seconds is 0h1m30s-0h1m47s. The one at 200 gives 190 to 207 in the same way.
  static constexpr const char* TWO_BURSTS = "0h1m30s-0h1m47s\n0h3m10s-0h3m27s\n";

  std::optional<std::string> activityFile(const std::string& video) const {
    return common::readWholeFile(results() / NAME / video / "activity.json");
  }

  std::string expectedSuccess(const std::string& title = "Great stream") const {
    return "Successfully clipped the video: " + title + " recorded on 2020-05-04";
  }

  // Serves the replay's pages through `reply` (which may answer in its own way for some
  // requests) instead of the plain fake.
  void serveReplay(const std::string& video, const boost::json::array& comments,
                   std::function<std::optional<Reply>(std::size_t page)> fault) {
    // The handler outlives this call, so it shares ownership of the page texts instead of pointing
    // at a local.
    auto pages = std::make_shared<std::vector<std::string>>();
    for (const auto& page : pagesOf(comments))
      pages->push_back(boost::json::serialize(page));
    server.route("GET", v5.comments_path(video),
                 [pages, fault](const sandbox::ReceivedRequest& request) {
                   // The cursor is the page's index as text, and a request without one asks for
                   // page 0.
                   const std::string cursor = request.query_value("cursor").value_or("");
                   const std::size_t page = cursor.empty() ? 0 : std::stoul(cursor);
                   // An empty optional lets the normal page through, so a test answers only the
                   // requests it wants to spoil.
                   if (auto reply = fault(page)) return *reply;
                   std::string body = R"({"comments":)" + (*pages)[page];
                   // The last page names no next one, which ends the replay.
                   if (page + 1 < pages->size())
                     body += R"(,"_next":")" + std::to_string(page + 1) + '"';
                   return Reply::json(body + "}");
                 });
  }
};

TEST_F(DavuDovHelperTest, WritesOneResultsFilePerCategoryAndAnswersTheSuccessRecord) {
  // Two categories, one of which matches nothing in the chat: hype must still get its file, only
  // an empty one.
  load("[111]\nhype = PogChamp\nlaugh = KEKW\n");
  addVideo("1000", pagesOf(twoBursts()));
  velorin::testing::ConsoleCapture printed;
  const auto result = clip("1000");
  const std::string console = printed.text();
  EXPECT_EQ(result, (JobResult{200, expectedSuccess(), "1000", CHANNEL, std::nullopt}));
  EXPECT_EQ(resultsFile("1000", "laugh"), TWO_BURSTS);
  EXPECT_EQ(resultsFile("1000", "hype"), "");
  EXPECT_EQ(console,
            "Added 1000 to set of videos owned by 111\n"
            "Starting clip process for video 1000\n"
            "Finished\n"
            "Successfully clipped the video and outputted results to timestamps.txt\n"
            "Removing 1000 from set of videos owned by 111\n");
  EXPECT_FALSE(registry->isProcessing(CHANNEL, "1000"));
  EXPECT_EQ(registry->getVideoProgress(CHANNEL, "1000"), std::nullopt);
  // The job stays findable: a late cancel changes nothing.
  EXPECT_NO_THROW(registry->cancelVideo(CHANNEL, "1000"));
  EXPECT_THROW(registry->cancelVideo(CHANNEL, "2000"), std::out_of_range);
  EXPECT_TRUE(pauses().empty());
}

// The filter is called directly here, without a job. Up to 30 characters pass, so the text with
// three umlauts passes with 30 characters although UTF-8 makes it 33 bytes. A leading exclamation
// mark makes a command, while one at the end does not.
TEST_F(DavuDovHelperTest, FiltersCommandsLongTextsAndKnownBots) {
  const std::vector<std::pair<std::string, bool>> texts = {
      {std::string(30, 'a'), true},
      {std::string(31, 'a'), false},
      {"ÄÖÜ" + std::string(27, 'a'), true},  // characters, not bytes
      {"!clip", false},
      {"wow!", true},
      {"", true},
  };
  for (const auto& [text, analysed] : texts) {
    auto object = chatComment(0, 0, text);
    const auto comment = apiclient::v5::Comment::from_object(nullptr, std::move(object));
    EXPECT_EQ(isAnalysed(*comment), analysed) << text;
  }
  // Bot names match in their exact case, so "nightbot" is taken for a viewer.
  const std::vector<std::pair<std::string, bool>> commenters = {
      {"Nightbot", false},   {"Fossabot", false}, {"Moobot", false},
      {"PhantomBot", false}, {"nightbot", true},  {"SomeViewer", true},
  };
  for (const auto& [commenter, analysed] : commenters) {
    const auto comment =
        apiclient::v5::Comment::from_object(nullptr, chatComment(0, 0, "KEKW", commenter));
    EXPECT_EQ(isAnalysed(*comment), analysed) << commenter;
  }
}

TEST_F(DavuDovHelperTest, SkippedCommentsNeverReachTheDetectors) {
  load();
  // Between the emote messages of a burst: comments that, were they analysed, would halve
  // its confidence to nothing.
  boost::json::array comments;
  // Each second brings one emote message and three comments to be skipped: a command, one from a
  // known bot and one of 31 characters. Only 8 of these 32 may reach the detectors.
  for (int i = 0; i < 8; ++i) {
    comments.push_back(chatComment(comments.size(), 100 + i, "KEKW"));
    comments.push_back(chatComment(comments.size(), 100 + i, "!so someone"));
    comments.push_back(chatComment(comments.size(), 100 + i, "Follow the channel", "Nightbot"));
    comments.push_back(chatComment(comments.size(), 100 + i, std::string(31, 'x')));
  }
  // The seven other messages at 108 to 114 close the burst, so the range must be the same as
  // without the skipped comments.
  for (int i = 8; i < 15; ++i)
    comments.push_back(chatComment(comments.size(), 100 + i, "hello"));
  addVideo("1000", pagesOf(comments));
  EXPECT_EQ(clip("1000").status, 200);
  EXPECT_EQ(resultsFile("1000", "laugh"), "0h1m30s-0h1m47s\n");
}

// The bursts give the ranges -5 to 12 and 103 to 120 seconds. The first starts before the video in
// both runs; the second ends exactly at the length of 120, which is allowed, but lies outside a
// video of 119 seconds.
TEST_F(DavuDovHelperTest, SkipsRangesOutsideTheVideoWithAConsoleLine) {
  load();
  boost::json::array comments;
  appendBurst(comments, 5);    // with its lead-in from -5 seconds
  appendBurst(comments, 113);  // ends at 120 seconds
  addVideo("1000", pagesOf(comments), "2m0s");
  addVideo("1001", pagesOf(comments), "1m59s");
  velorin::testing::ConsoleCapture printed;
  EXPECT_EQ(clip("1000").status, 200);
  EXPECT_EQ(clip("1001").status, 200);
  const std::string console = printed.text();
  EXPECT_EQ(resultsFile("1000", "laugh"), "0h1m43s-0h2m0s\n");
  EXPECT_EQ(resultsFile("1001", "laugh"), "");
  // The hour is rounded down, so -5 seconds print as -1h59m55s: one hour back and 3595 seconds on.
  EXPECT_NE(console.find("Start time of clip: 2020-05-04 11:59:55 Timestamp: -1h59m55s\n"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("End time of clip: 2020-05-04 12:02:00 Timestamp: 0h2m0s\n"),
            std::string::npos)
      << console;
}

TEST_F(DavuDovHelperTest, PausesAfterThe5001stDispatchedComment) {
  load();
  boost::json::array comments;
  // These comments are filtered out: they count as read but not as dispatched, so the first pause
  // comes at 10 + 5001 comments read.
  for (int i = 0; i < 10; ++i)
    comments.push_back(chatComment(comments.size(), 0, "!skipped"));
  // Two full runs up to a pause, ten comments a second; the count must start again after the first
  // pause for the second to fall on the last of them.
  for (int i = 0; i < 5001 + 5001; ++i)
    comments.push_back(chatComment(comments.size(), i / 10, "hello"));
  // One more comment lets the job go on after the second pause, and must not bring a third.
  comments.push_back(chatComment(comments.size(), 1001, "hello"));
  addVideo("1000", pagesOf(comments, 100));
  std::vector<std::int64_t> readAtPause;
  onPause = [&](std::chrono::milliseconds) {
    readAtPause.push_back(registry->getVideoProgress(CHANNEL, "1000").value().comments);
  };
  velorin::testing::ConsoleCapture printed;
  EXPECT_EQ(clip("1000").status, 200);
  const std::string console = printed.text();
  EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{1s, 1s}));
  EXPECT_EQ(readAtPause, (std::vector<std::int64_t>{10 + 5001, 10 + 5001 + 5001}));
  std::size_t lines = 0;
  for (auto at = console.find("5000 comments read\n"); at != std::string::npos;
       at = console.find("5000 comments read\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u);
}

TEST_F(DavuDovHelperTest, ACancelBeforeTheLookupEndsTheJobAtItsFirstComment) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  // The cancel arrives while the job looks the video up.
  server.route("GET", helix.path("videos"), [this](const sandbox::ReceivedRequest&) {
    // Cancels before the lookup is answered, so the job still gets its video and title but must
    // stop before it analyses the chat.
    registry->cancelVideo(CHANNEL, "1000");
    auto video = sandbox::makeVideo("1000", "111", "Great stream");
    return Reply::json(boost::json::serialize(boost::json::object{
        {"data", boost::json::array{video}}, {"pagination", boost::json::object()}}));
  });
  velorin::testing::ConsoleCapture printed;
  const auto result = clip("1000");
  const std::string console = printed.text();
  EXPECT_EQ(result, (JobResult{201,
                               "Cancelled video processing for: Great stream recorded on "
                               "2020-05-04",
                               "1000", CHANNEL, std::nullopt}));
  EXPECT_EQ(console,
            "Added 1000 to set of videos owned by 111\n"
            "Starting clip process for video 1000\n"
            "User cancelled video processing, aborting...\n"
            "Removing 1000 from set of videos owned by 111\n");
  EXPECT_FALSE(std::filesystem::exists(results() / NAME / "1000"));
  EXPECT_FALSE(registry->isProcessing(CHANNEL, "1000"));
  // A cancelled job is no longer findable, unlike a finished one, for which a late cancel is
  // accepted.
  EXPECT_THROW(registry->cancelVideo(CHANNEL, "1000"), std::out_of_range);
  // No page after the first was asked for; a stop noticed before the first page request
  // reaches the server gives that one up too.
  EXPECT_LE(requests_to(v5.comments_path("1000")).size(), 1u);
}

TEST_F(DavuDovHelperTest, ACancelKeepsEarlierResultsAsTheyWere) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  ASSERT_EQ(clip("1000").status, 200);
  // Without the flush the second run could take the chat from the cache, and the handler that
  // cancels would not be called.
  apiclient::API::SHARED_CACHE.flush();
  // A second run of the same video, cancelled while its chat is read.
  server.route("GET", v5.comments_path("1000"), [this](const sandbox::ReceivedRequest&) {
    registry->cancelVideo(CHANNEL, "1000");
    boost::json::array comments;
    appendBurst(comments, 500);
    return Reply::json(boost::json::serialize(boost::json::object{{"comments", comments}}));
  });
  EXPECT_EQ(clip("1000").status, 201);
  EXPECT_EQ(resultsFile("1000", "laugh"), TWO_BURSTS);
}

// With no category there is nothing to write, so the job succeeds with the channel's folder made
// and the video's left out.
TEST_F(DavuDovHelperTest, AChannelWithoutCategoriesGetsItsFolderButNoResultsFolder) {
  load("[111]\n");
  addVideo("1000", pagesOf(twoBursts()));
  EXPECT_EQ(clip("1000").status, 200);
  EXPECT_TRUE(std::filesystem::is_directory(results() / NAME));
  EXPECT_FALSE(std::filesystem::exists(results() / NAME / "1000"));
}

TEST_F(DavuDovHelperTest, AnErrorStatusOnTheLookupEndsTheJobWithThatStatus) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  // The lookup itself answers 404; the job passes that status on and must still take its
  // processing entry away.
  server.script("GET", helix.path("videos"), {Reply::json(R"({"error":"Not Found"})", 404)});
  velorin::testing::ConsoleCapture printed;
  const auto result = clip("1000");
  const std::string console = printed.text();
  EXPECT_EQ(withoutCause(result),
            JobResult::failure(404, "Error when processing the video, please try again."));
  EXPECT_NE(console.find("Other error received: 404\nRemoving 1000 from set of videos owned by "
                         "111\n"),
            std::string::npos)
      << console;
  EXPECT_FALSE(registry->isProcessing(CHANNEL, "1000"));
  EXPECT_FALSE(std::filesystem::exists(results() / NAME / "1000"));
}

TEST_F(DavuDovHelperTest, AVideoTwitchDoesNotKnowIsNeverTakenForAnother) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  // The fake service knows only 1000. The job must end with a failure that names the video as
  // gone, and leave neither an entry nor a folder for 999.
  const auto result = clip("999");
  EXPECT_EQ(withoutCause(result),
            JobResult::failure(400, "Unable to process video, please try again."));
  ASSERT_TRUE(result.cause);
  EXPECT_EQ(result.cause->kind, FailureKind::VideoGone);
  EXPECT_FALSE(std::filesystem::exists(results() / NAME / "999"));
  EXPECT_FALSE(registry->isProcessing(CHANNEL, "999"));
}

TEST_F(DavuDovHelperTest, AChannelTheRegistryDoesNotHoldEndsWithNotFound) {
  load();
  // The registry holds channel 111 only. An unknown channel gives a result with 404, not an empty
  // optional.
  const auto result = registry->clipVideo(222, std::string("1000"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 404);
  EXPECT_EQ(result->msg, "Channel not found, please add the channel again and try again.");
  EXPECT_TRUE(registry->jobs().getProcessing().empty());
}

TEST_F(DavuDovHelperTest, WithoutAHelixClientNoJobStarts) {
  writeSettings("", "");
  makeRegistry();
  velorin::testing::ConsoleCapture printed;
  EXPECT_EQ(registry->clipVideo(CHANNEL, std::string("1000")), std::nullopt);
  EXPECT_NE(printed.text().find("Helix creation failed\n"), std::string::npos);
  EXPECT_TRUE(registry->jobs().getProcessing().empty());
}

TEST_F(DavuDovHelperTest, WithoutAVideoIdTheLatestVideoIsRegisteredUnderItsId) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  std::vector<std::vector<std::pair<models::ChannelId, std::vector<std::string>>>> seen;
  // A cancel under the video's id reaches the job that was asked for the latest video. The
  // page holds comments, so the job sees the cancel whether the request or the first comment
  // notices it first.
  server.route("GET", v5.comments_path("1000"), [this, &seen](const auto&) {
    // Taken before the cancel, while the entry is still there: it must carry the video's real id
    // although the job was started without one.
    seen.push_back(registry->jobs().getProcessing());
    registry->cancelVideo(CHANNEL, "1000");
    boost::json::array comments;
    appendBurst(comments, 100);
    return Reply::json(boost::json::serialize(boost::json::object{{"comments", comments}}));
  });
  velorin::testing::ConsoleCapture printed;
  const auto result = clip(std::nullopt);
  const std::string console = printed.text();
  EXPECT_EQ(result.status, 201);
  EXPECT_EQ(result.id, "1000");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(
      seen[0],
      (std::vector<std::pair<models::ChannelId, std::vector<std::string>>>{{CHANNEL, {"1000"}}}));
  EXPECT_TRUE(
      console.starts_with("Starting clip process for the latest video\n"
                          "Added 1000 to set of videos owned by 111\n"))
      << console;
  EXPECT_TRUE(registry->jobs().getProcessing().empty());
}

TEST_F(DavuDovHelperTest, ASecondRequestForARunningVideoSharesItsProcessingEntry) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  std::promise<void> release;
  // A shared future can be copied into the handler and lets the first request of each job wait on
  // it.
  const auto released = release.get_future().share();
  std::atomic<int> waiting{0};
  const auto pages = pagesOf(twoBursts());
  server.route("GET", v5.comments_path("1000"),
               [&, released](const sandbox::ReceivedRequest& request) {
                 // Only a first page is held back; counting it before the wait tells the test that
                 // the job has reached the chat.
                 if (request.query_value("cursor").value_or("").empty()) {
                   ++waiting;
                   released.wait();
                 }
                 // All comments go out in one page with no next cursor, so a job reads the chat
                 // with a single request.
                 boost::json::array all;
                 for (const auto& page : pages)
                   for (const auto& comment : page)
                     all.push_back(comment);
                 return Reply::json(boost::json::serialize(boost::json::object{{"comments", all}}));
               });
  auto first = std::async(std::launch::async, [this] { return clip("1000"); });
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return waiting == 1; }));
  ASSERT_TRUE(registry->getVideoProgress(CHANNEL, "1000"));
  // Without the first job's look-ups in the cache, the later job waits for the fake
  // services, which answer nothing while the first page is held: it cannot reach the chat.
  apiclient::API::SHARED_CACHE.flush();
  auto second = std::async(std::launch::async, [this] { return clip("1000"); });
  // The job map holds the later job, which has no progress before it reads the chat.
  ASSERT_TRUE(velorin::testing::waitUntil(
      [&] { return !registry->getVideoProgress(CHANNEL, "1000").has_value(); }));
  EXPECT_EQ(
      registry->jobs().getProcessing(),
      (std::vector<std::pair<models::ChannelId, std::vector<std::string>>>{{CHANNEL, {"1000"}}}));
  release.set_value();
  EXPECT_EQ(first.get().status, 200);
  EXPECT_EQ(second.get().status, 200);
  EXPECT_TRUE(registry->jobs().getProcessing().empty());
  EXPECT_EQ(resultsFile("1000", "laugh"), TWO_BURSTS);
}

TEST_F(DavuDovHelperTest, A401MidReplayRefreshesTheTokenAndReadsTheReplayAgain) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  // Held by a shared pointer, since an atomic cannot be copied with the handler; the copies then
  // use up one common count.
  auto failures = std::make_shared<std::atomic<int>>(1);
  serveReplay("1000", twoBursts(), [failures](std::size_t page) -> std::optional<Reply> {
    // fetch_sub returns the value before the subtraction: 1 on the first request for the last
    // page, which fails, and 0 or less afterwards.
    if (page == 2 && failures->fetch_sub(1) > 0) return Reply::json(R"({"error":"x"})", 401);
    return std::nullopt;
  });
  velorin::testing::ConsoleCapture printed;
  EXPECT_EQ(clip("1000"), (JobResult{200, expectedSuccess(), "1000", CHANNEL, std::nullopt}));
  const std::string console = printed.text();
  EXPECT_NE(console.find("401 Unauthorized error, refreshing access token. Helper\n"
                         "Starting clip process for video 1000\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(tokens.tokens().size(), 2u);
  EXPECT_EQ(pauses(), std::vector<std::chrono::milliseconds>{1s});
  // The first attempt had already read two of three pages, so its range must not show up beside
  // those of the second.
  EXPECT_EQ(resultsFile("1000", "laugh"), TWO_BURSTS);
}

TEST_F(DavuDovHelperTest, AConnectionDroppedMidPageIsTriedAgain) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  auto failures = std::make_shared<std::atomic<int>>(1);
  serveReplay("1000", twoBursts(), [failures](std::size_t page) -> std::optional<Reply> {
    // The page is tested first, so that requests for other pages do not use up the one failure.
    if (page != 1 || failures->fetch_sub(1) <= 0) return std::nullopt;
    // The body has 2002 bytes but the connection ends after 100 of them, in the middle of the
    // page.
    auto reply = Reply::json(std::string(2000, ' ') + "{}");
    reply.drop_after_body_bytes = 100;
    return reply;
  });
  std::vector<analysis::JobProgress> atPause;
  onPause = [&](std::chrono::milliseconds) {
    atPause.push_back(registry->getVideoProgress(CHANNEL, "1000").value());
  };
  velorin::testing::ConsoleCapture printed;
  EXPECT_EQ(clip("1000").status, 200);
  const std::string console = printed.text();
  // While it waits to start again, the job says that it reads from the start again.
  ASSERT_EQ(atPause.size(), 2u);
  // Both pauses fall after the attempt was reset: the ten comments of the first page count as 0
  // again.
  for (const auto& progress : atPause) {
    EXPECT_EQ(progress.restart, (analysis::JobRestart{2, 4}));
    EXPECT_EQ(progress.comments, 0);
  }
  EXPECT_NE(console.find("Connection error: "), std::string::npos) << console;
  EXPECT_NE(console.find("Trying again\n"), std::string::npos) << console;
  EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{2s, 1s}));
  EXPECT_EQ(resultsFile("1000", "laugh"), TWO_BURSTS);
}

TEST_F(DavuDovHelperTest, AJobGivesUpWhenRetriesAreUsedUp) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  addVideo("1001", pagesOf(twoBursts()));
  // Unlike in the tests before, these faults have no count, so each attempt meets them again at
  // the second page.
  serveReplay("1000", twoBursts(), [](std::size_t page) -> std::optional<Reply> {
    if (page == 1) return Reply::json(R"({"error":"x"})", 401);
    return std::nullopt;
  });
  serveReplay("1001", twoBursts(), [](std::size_t page) -> std::optional<Reply> {
    if (page != 1) return std::nullopt;
    auto reply = Reply::json(std::string(2000, ' ') + "{}");
    reply.drop_after_body_bytes = 10;
    return reply;
  });
  // A 401 that stays is passed on as the job's status, while a lost connection has none and ends
  // as 503.
  EXPECT_EQ(withoutCause(clip("1000")),
            JobResult::failure(401, "Error when processing the video, please try again."));
  EXPECT_EQ(withoutCause(clip("1001")),
            JobResult::failure(
                503, "Unable to reach Twitch, please check the connection and try again."));
  // Each retry after a 401 pauses once, each after a connection failure twice.
  EXPECT_EQ(pauses().size(), 3u * (apiclient::helix::TokenRetryAttempts::kAnalysisJob - 1));
  EXPECT_TRUE(registry->jobs().getProcessing().empty());
  EXPECT_FALSE(std::filesystem::exists(results() / NAME / "1000"));
  EXPECT_FALSE(std::filesystem::exists(results() / NAME / "1001"));
}

TEST_F(DavuDovHelperTest, TwoJobsOnOneChannelKeepTheirRangesApart) {
  load("[111]\nhype = PogChamp\nlaugh = KEKW\n");
  boost::json::array other;
  // The second video mixes both categories, so ranges leaking from one job into the other would
  // change at least one of the four files.
  appendBurst(other, 300, "PogChamp");
  appendBurst(other, 400);
  appendBurst(other, 500, "PogChamp");
  // Pages of 3 comments give each job many hand-overs, which leaves room for the two jobs to
  // interleave.
  addVideo("1000", pagesOf(twoBursts(), 3));
  addVideo("1001", pagesOf(other, 3));
  ASSERT_EQ(clip("1000").status, 200);
  ASSERT_EQ(clip("1001").status, 200);
  // Each job run by itself gives the texts that the simultaneous runs must repeat.
  const std::vector<std::optional<std::string>> alone = {
      resultsFile("1000", "laugh"), resultsFile("1000", "hype"), resultsFile("1001", "laugh"),
      resultsFile("1001", "hype")};
  // The files of the runs before must go, or a job that wrote nothing would still pass the
  // comparison.
  std::filesystem::remove_all(results());
  for (int round = 0; round < 3; ++round) {
    auto first = std::async(std::launch::async, [this] { return clip("1000"); });
    auto second = std::async(std::launch::async, [this] { return clip("1001"); });
    EXPECT_EQ(first.get().status, 200);
    EXPECT_EQ(second.get().status, 200);
    EXPECT_EQ(alone, (std::vector<std::optional<std::string>>{
                         resultsFile("1000", "laugh"), resultsFile("1000", "hype"),
                         resultsFile("1001", "laugh"), resultsFile("1001", "hype")}));
  }
  EXPECT_EQ(alone[0], TWO_BURSTS);
  // The PogChamp bursts at 300 and 500 give 290 to 307 and 490 to 507 seconds.
  EXPECT_EQ(alone[3], "0h4m50s-0h5m7s\n0h8m10s-0h8m27s\n");
}

TEST_F(DavuDovHelperTest, AWorkerThatCannotGoOnFailsTheJobAndWritesNothing) {
  load();
  boost::json::array comments = twoBursts();
  auto broken = chatComment(comments.size(), 300, "KEKW");
  // An emote message needs its time, so the laugh worker fails on this comment after two good
  // bursts.
  broken["created_at"] = "yesterday";
  comments.push_back(broken);
  appendBurst(comments, 400);
  addVideo("1000", pagesOf(comments));
  velorin::testing::ConsoleCapture printed;
  const auto result = clip("1000");
  const std::string console = printed.text();
  EXPECT_EQ(withoutCause(result),
            JobResult::failure(400, "Unable to process video, please try again."));
  EXPECT_NE(console.find("yesterday"), std::string::npos) << console;
  // Nothing is written, not even the two ranges found before the broken comment.
  EXPECT_FALSE(std::filesystem::exists(results() / NAME / "1000"));
  EXPECT_FALSE(registry->isProcessing(CHANNEL, "1000"));
}

// The pages queued for a worker that failed are never taken: the job must not wait for
// their places to come back.
TEST_F(DavuDovHelperTest, AWorkerThatFailsEarlyDoesNotHoldUpTheJob) {
  load();
  boost::json::array comments;
  auto broken = chatComment(0, 10, "KEKW");
  broken["created_at"] = "yesterday";
  comments.push_back(broken);
  // With the broken one these make kPagesInFlight + 5 pages of 10, more than may be under way at
  // once, and the failure comes with the first of them.
  for (std::int64_t i = 0; i < 10 * (PageBatches::kPagesInFlight + 4); ++i)
    comments.push_back(chatComment(comments.size(), 20 + i, "hello"));
  addVideo("1000", pagesOf(comments, 10));
  velorin::testing::ConsoleCapture printed;
  const auto result = clip("1000");
  EXPECT_EQ(withoutCause(result),
            JobResult::failure(400, "Unable to process video, please try again."));
  EXPECT_FALSE(std::filesystem::exists(results() / NAME / "1000"));
}

TEST_F(DavuDovHelperTest, ProgressCountsTheCommentsReadAndTheOffsetOfTheLast) {
  load();
  boost::json::array comments = twoBursts();
  addVideo("1000", pagesOf(comments), "1h0m0s");
  std::vector<std::optional<JobProgress>> seen;
  serveReplay("1000", comments, [&](std::size_t page) -> std::optional<Reply> {
    // Asked from the handler, so each entry shows the job's state at the moment when it requests
    // that page.
    seen.push_back(registry->getVideoProgress(CHANNEL, "1000"));
    EXPECT_EQ(registry->getVideoProgress(CHANNEL, "1001"), std::nullopt);
    (void)page;
    return std::nullopt;
  });
  EXPECT_EQ(clip("1000").status, 200);
  ASSERT_EQ(seen.size(), 3u);
  // Before the first page no comment has been read, but the length of 3600 seconds is already
  // known.
  EXPECT_EQ(seen[0],
            (JobProgress{"1000", CHANNEL, 0, 0, 3600, std::nullopt, std::nullopt, std::nullopt}));
  // Pages of 10: the second page is asked for after the tenth comment (at 109.5 seconds).
  EXPECT_EQ(seen[1], (JobProgress{"1000", CHANNEL, 10, 109, 3600, std::nullopt, std::nullopt,
                                  std::nullopt}));
  EXPECT_EQ(registry->getVideoProgress(CHANNEL, "1000"), std::nullopt);
}

TEST_F(DavuDovHelperTest, CountsTheActivityOfTheAnalysedCommentsBesideTheRanges) {
  load("[111]\nhype = PogChamp\nlaugh = KEKW\n");
  boost::json::array comments;
  appendBurst(comments, 100);  // 8 emote messages at 100-107, 7 others at 108-114
  comments.push_back(chatComment(comments.size(), 115, "KEKW KEKW"));  // counted once
  comments.push_back(chatComment(comments.size(), 116, "!KEKW"));      // filtered out
  comments.push_back(chatComment(comments.size(), 117, "KEKW", "Nightbot"));
  // Five characters and 26 make 31, one too many for the filter.
  comments.push_back(chatComment(comments.size(), 117, "KEKW " + std::string(26, 'x')));
  comments.push_back(chatComment(comments.size(), 118, "PogChamp KEKW"));
  addVideo("1000", pagesOf(comments), "2m0s");
  ASSERT_EQ(clip("1000").status, 200);
  // The emote messages at 115 and 118 come after the burst has closed and do not lengthen its
  // range.
  EXPECT_EQ(resultsFile("1000", "laugh"), "0h1m30s-0h1m47s\n");
  // 120 seconds make 12 buckets of 10. The bucket from 100 holds the 8 emote messages and the
  // others at 108 and 109; the one from 110 holds the five up to 114 and the comments at 115 and
  // 118.
  EXPECT_EQ(activityFile("1000"),
            R"({"bucket":10,"duration":120,"total":[0,0,0,0,0,0,0,0,0,0,10,7],)"
            R"("categories":{"hype":[0,0,0,0,0,0,0,0,0,0,0,1],)"
            R"("laugh":[0,0,0,0,0,0,0,0,0,0,8,2]}})");
}

TEST_F(DavuDovHelperTest, ARetriedAttemptCountsTheActivityFromTheStart) {
  load();
  addVideo("1000", pagesOf(twoBursts()), "4m0s");
  ASSERT_EQ(clip("1000").status, 200);
  const auto once = activityFile("1000");
  // The replay must be asked for again, or the fault would never be met.
  apiclient::API::flush_cache();
  auto failures = std::make_shared<std::atomic<int>>(1);
  serveReplay("1000", twoBursts(), [failures](std::size_t page) -> std::optional<Reply> {
    // The last of three pages fails, when the first attempt has read 20 comments already; carried
    // over, they would raise the counts above those of the undisturbed run.
    if (page == 2 && failures->fetch_sub(1) > 0) return Reply::json(R"({"error":"x"})", 401);
    return std::nullopt;
  });
  velorin::testing::ConsoleCapture printed;
  const int status = clip("1000").status;
  ASSERT_EQ(status, 200);
  EXPECT_EQ(tokens.tokens().size(), 2u);  // the second job was retried
  EXPECT_EQ(activityFile("1000"), once);
  // 240 seconds make 24 buckets, with 8 emote messages in the one from 100 and 8 in the one from
  // 200.
  EXPECT_NE(once->find(R"("laugh":[0,0,0,0,0,0,0,0,0,0,8,0,0,0,0,0,0,0,0,0,8,0,0,0])"),
            std::string::npos)
      << *once;
}

TEST_F(DavuDovHelperTest, ACancelledOrFailedJobLeavesTheEarlierActivityFileAsItWas) {
  load();
  addVideo("1000", pagesOf(twoBursts()));
  ASSERT_EQ(clip("1000").status, 200);
  const auto earlier = activityFile("1000");
  ASSERT_TRUE(earlier);
  // These bursts lie at other times than in the first run, so a file written by mistake would
  // differ from the earlier one.
  boost::json::array later;
  appendBurst(later, 300);
  appendBurst(later, 400);
  const struct {
    int status;
    std::function<std::optional<Reply>()> secondPage;
  } endings[] = {
      {201,
       [this]() -> std::optional<Reply> {
         registry->cancelVideo(CHANNEL, "1000");
         // The second page is still served, so the job meets the cancel while reading and not a
         // failed request.
         return std::nullopt;
       }},
      {500, []() -> std::optional<Reply> { return Reply::json(R"({"error":"x"})", 500); }},
  };
  for (const auto& ending : endings) {
    // The replay is read anew, not from the response cache.
    apiclient::API::flush_cache();
    serveReplay("1000", later, [&](std::size_t page) -> std::optional<Reply> {
      return page == 1 ? ending.secondPage() : std::nullopt;
    });
    velorin::testing::ConsoleCapture printed;
    const int status = clip("1000").status;
    EXPECT_EQ(status, ending.status);
    EXPECT_EQ(activityFile("1000"), earlier) << ending.status;
  }
  // A video analysed for the first time gets none.
  addVideo("1001", pagesOf(later));
  serveReplay("1001", later, [](std::size_t page) -> std::optional<Reply> {
    if (page == 1) return Reply::json(R"({"error":"x"})", 500);
    return std::nullopt;
  });
  velorin::testing::ConsoleCapture printed;
  const int status = clip("1001").status;
  EXPECT_EQ(status, 500);
  EXPECT_FALSE(std::filesystem::exists(results() / NAME / "1001"));
}

TEST(DavuDovHelperOffsets, OffsetsWithoutAWholeNumberValueAreRefused) {
  const auto start = *common::parseTimeText("2020-05-04T12:00:00Z");
  // Fractions are cut towards zero, so -3.5 gives -3 and not -4. 1e32 fits a double but not a
  // 64-bit integer, and 1e400 not even a double.
  const struct {
    const char* offset;  // JSON text; empty: no offset
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"12.5", 12},
      {"7", 7},
      {"-3.5", -3},
      {"1e32", std::nullopt},
      {"-1e32", std::nullopt},
      {"1e400", std::nullopt},
      {"", 5},
  };
  for (const auto& c : cases) {
    // The comment's own time is 5 seconds after the start, which gives the result of the case
    // without an offset.
    auto object = velorin::testing::chatComment(0, 5, "KEKW");
    object.erase("content_offset_seconds");
    // The offset goes in as its JSON text: numbers beyond a double are not values Boost.JSON
    // could hold.
    std::string text = boost::json::serialize(object);
    // Position 1 is just after the opening brace; the trailing comma is right because other
    // members follow.
    if (*c.offset) text.insert(1, fmt::format(R"("content_offset_seconds":{},)", c.offset));
    std::shared_ptr<const apiclient::v5::CommentPage> page;
    try {
      page = apiclient::v5::CommentPage::single(nullptr, common::PaddedText::copy(text));
    } catch (const std::runtime_error&) {
      // A page with such a comment may be refused as a whole instead.
      EXPECT_EQ(c.seconds, std::nullopt) << c.offset;
      continue;
    }
    EXPECT_EQ(offsetOf(page->comments().front(), start), c.seconds) << c.offset;
  }
}

}  // namespace
}  // namespace velorin::analysis
