// A clip request under each fault of the outside services: every one ends with its job
// result record, after the retries that the fault deserves.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <boost/json.hpp>

#include "analysis/davudov_helper.h"
#include "support/console_capture.h"
#include "support/job_fixture.h"

namespace velorin::analysis {
namespace {

using namespace std::chrono_literals;
using velorin::sandbox::Reply;

class JobFaultsTest : public velorin::testing::JobTest {
 protected:
  JobFaultsTest() {
    // A stalled page gives up within seconds, which a page that is served never takes even
    // on a loaded machine; pauses are recorded, not slept.
    replayPageLimits = {10s, 2s};
    load();
  }
};

Reply rateLimited(int status, std::int64_t remaining) {
  Reply reply = Reply::json(R"({"error":"Too Many Requests"})", status);
  reply.headers.add("Ratelimit-Limit", "800");
  reply.headers.add("Ratelimit-Remaining", std::to_string(remaining));
  reply.headers.add("Ratelimit-Reset", "0");  // long past: the shortest wait
  return reply;
}

Reply stalled(std::optional<std::size_t> afterBodyBytes) {
  Reply reply = Reply::json(std::string(4000, ' ') + R"({"comments":[]})");
  if (afterBodyBytes) {
    reply.stall_after_body_bytes = afterBodyBytes;
  } else {
    reply.stall_before_head = true;
  }
  return reply;
}

Reply reset() {
  Reply reply;
  reply.reset = true;
  return reply;
}

TEST_F(JobFaultsTest, EachFaultEndsWithItsRecordAndItsKind) {
  constexpr const char* kRetryMessage = "Error when processing the video, please try again.";
  constexpr const char* kRefusedBody =
      R"({"error":"Not Found","status":404,"message":"The v5 API is deprecated and will be )"
      R"(shutdown on February 28, 2022. Applications that have not accessed v5 before July )"
      R"(15, 2021 no longer have access to v5."})";
  using Kind = FailureKind;
  const struct {
    const char* name;
    std::string path;  // the faulty Helix endpoint; empty: the replay's pages
    Reply reply;
    std::size_t times;
    int status;
    const char* msg;  // of a failure record
    Kind kind = Kind::Other;
    // Helix stops listing the video after the job's lookup (deleted meanwhile).
    bool deletedAfterLookup = false;
  } cases[] = {
      {"429 with rate-limit headers", "", rateLimited(429, 0), 1, 200, nullptr},
      {"429 without rate-limit headers", "", Reply::text(429), 1, 200, nullptr},
      {"429 forever", "", Reply::text(429), 1000, 429, kRetryMessage, Kind::Temporary},
      {"500", "", Reply::json(R"({"error":"Internal Server Error"})", 500), 1, 500, kRetryMessage,
       Kind::Temporary},
      {"stall before the answer", "", stalled(std::nullopt), 1, 200, nullptr},
      {"stall in the middle of a page", "", stalled(100), 1, 200, nullptr},
      {"stall on every page", "", stalled(100), 1000, 503,
       "Unable to reach Twitch, please check the connection and try again.", Kind::Temporary},
      {"connection reset", "", reset(), 1, 200, nullptr},
      {"garbage body", "", Reply::text(200, "<html>Service Unavailable"), 1, 400,
       "Unable to process video, please try again."},
      {"expired token", "users", Reply::json(R"({"error":"Unauthorized"})", 401), 1, 200, nullptr},
      {"replay refused with 404", "", Reply::json(kRefusedBody, 404), 1000, 404, kRetryMessage,
       Kind::ReplayRefused},
      {"replay refused with 410", "", Reply::text(410, "Gone"), 1000, 410, kRetryMessage,
       Kind::ReplayRefused},
      {"replay 404 of a video deleted after the lookup", "",
       Reply::json(R"({"error":"Not Found","status":404,"message":"Vod does not exist"})", 404),
       1000, 404, kRetryMessage, Kind::VideoGone, true},
      {"lookup 404", "videos", Reply::json(R"({"error":"Not Found"})", 404), 1000, 404,
       kRetryMessage, Kind::VideoGone},
      {"replay 403", "", Reply::json(R"({"error":"Forbidden"})", 403), 1000, 403, kRetryMessage},
  };
  int video = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::to_string(++video);
    boost::json::array comments;
    velorin::testing::appendBurst(comments, 100);
    addVideo(id, velorin::testing::pagesOf(comments, 5), "3h8m33s", c.name);
    // The second page of the replay is the first to meet the fault.
    const std::string path = c.path.empty() ? v5.comments_path(id) : helix.path(c.path);
    server.fault("GET", path, c.reply, c.times, c.path.empty() ? 1 : 0);
    if (c.deletedAfterLookup)
      server.fault("GET", helix.path("videos"), Reply::json(R"({"error":"Not Found"})", 404), 1000,
                   1);
    velorin::testing::ConsoleCapture printed;
    const JobResult result = clip(id);
    server.fault("GET", path, Reply{}, 0);
    server.fault("GET", helix.path("videos"), Reply{}, 0);
    if (c.msg) {
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.msg, c.msg);
      EXPECT_FALSE(result.id);
      ASSERT_TRUE(result.cause);
      EXPECT_EQ(failureKindName(result.cause->kind), failureKindName(c.kind));
      EXPECT_EQ(result.cause->id, id);
      EXPECT_EQ(result.cause->channelId, CHANNEL);
      // The lookup that fails never learns the title.
      EXPECT_EQ(result.cause->title, c.path == "videos" ? "" : c.name);
      const std::string named =
          c.path == "videos" ? id : fmt::format("{} \"{}\"", id, result.cause->title);
      EXPECT_NE(printed.text().find(
                    fmt::format("Analysis of video {} failed with status {}", named, c.status)),
                std::string::npos)
          << printed.text();
      EXPECT_FALSE(resultsFile(id, "laugh"));
      const auto failures = registry->jobs().failedAnalyses();
      ASSERT_FALSE(failures.empty());
      EXPECT_EQ(failures.back().failure, *result.cause);
      EXPECT_EQ(failures.back().status, c.status);
    } else {
      EXPECT_EQ(result.status, 200) << result.msg;
      EXPECT_FALSE(result.cause);
      EXPECT_EQ(resultsFile(id, "laugh"), "0h1m30s-0h1m47s\n");
    }
    EXPECT_FALSE(registry->isProcessing(CHANNEL, id));
  }
}

// A failure stays listed once the VOD is analysed after all, marked solved by that analysis;
// the failure of another VOD stays as it was.
TEST_F(JobFaultsTest, AFailureIsSolvedByALaterAnalysisOfItsVideoOnly) {
  for (const std::string id : {"2001", "2002"}) {
    boost::json::array comments;
    velorin::testing::appendBurst(comments, 100);
    addVideo(id, velorin::testing::pagesOf(comments, 5), "3h8m33s", "Stream " + id);
    server.fault("GET", v5.comments_path(id), Reply::text(500), 1000);
    EXPECT_EQ(clip(id).status, 500);
  }
  server.fault("GET", v5.comments_path("2001"), Reply{}, 0);
  EXPECT_EQ(clip("2001").status, 200);
  const auto failures = registry->jobs().failedAnalyses();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].failure.id, "2001");
  ASSERT_TRUE(failures[0].solved);
  EXPECT_EQ(failures[0].solved->file, "");
  EXPECT_GE(failures[0].solved->time, failures[1].time);
  EXPECT_EQ(failures[1].failure.id, "2002");
  EXPECT_FALSE(failures[1].solved);
}

}  // namespace
}  // namespace velorin::analysis
