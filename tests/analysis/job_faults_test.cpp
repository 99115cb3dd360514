// A clip request under each fault of the outside services: every one ends with its job
// result record, after the retries that the fault deserves.
#include <gtest/gtest.h>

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

TEST_F(JobFaultsTest, EachFaultEndsWithItsRecord) {
  constexpr const char* kRetryMessage = "Error when processing the video, please try again.";
  const struct {
    const char* name;
    std::string path;  // the faulty Helix endpoint; empty: the replay's pages
    Reply reply;
    std::size_t times;
    int status;
    const char* msg;  // of a failure record
  } cases[] = {
      {"429 with rate-limit headers", "", rateLimited(429, 0), 1, 200, nullptr},
      {"429 without rate-limit headers", "", Reply::text(429), 1, 200, nullptr},
      {"429 forever", "", Reply::text(429), 1000, 429, kRetryMessage},
      {"500", "", Reply::json(R"({"error":"Internal Server Error"})", 500), 1, 500, kRetryMessage},
      {"stall before the answer", "", stalled(std::nullopt), 1, 200, nullptr},
      {"stall in the middle of a page", "", stalled(100), 1, 200, nullptr},
      {"stall on every page", "", stalled(100), 1000, 503,
       "Unable to reach Twitch, please check the connection and try again."},
      {"connection reset", "", reset(), 1, 200, nullptr},
      {"garbage body", "", Reply::text(200, "<html>Service Unavailable"), 1, 400,
       "Unable to process video, please try again."},
      {"expired token", "users", Reply::json(R"({"error":"Unauthorized"})", 401), 1, 200, nullptr},
  };
  int video = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::to_string(++video);
    boost::json::array comments;
    velorin::testing::appendBurst(comments, 100);
    addVideo(id, velorin::testing::pagesOf(comments, 5));
    // The second page of the replay is the first to meet the fault.
    const std::string path = c.path.empty() ? v5.comments_path(id) : helix.path(c.path);
    server.fault("GET", path, c.reply, c.times, c.path.empty() ? 1 : 0);
    const JobResult result = [&] {
      velorin::testing::ConsoleCapture quiet;
      return clip(id);
    }();
    server.fault("GET", path, Reply{}, 0);
    if (c.msg) {
      EXPECT_EQ(result, JobResult::failure(c.status, c.msg));
      EXPECT_FALSE(resultsFile(id, "laugh"));
    } else {
      EXPECT_EQ(result.status, 200) << result.msg;
      EXPECT_EQ(resultsFile(id, "laugh"), "0h1m30s-0h1m47s\n");
    }
    EXPECT_FALSE(registry->isProcessing(CHANNEL, id));
  }
}

}  // namespace
}  // namespace velorin::analysis
