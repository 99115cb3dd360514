#include "apiclient/v5/resources/comments.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <future>
#include <thread>

#include "apiclient/errors.h"
#include "apiclient/v5/v5.h"
#include "fake_twitch/replay_pages.h"
#include "sandbox/server.h"
#include "sandbox/v5_service.h"
#include "support/wait_until.h"

namespace velorin::apiclient::v5 {

void expectRecordOf(const Comment& comment, const boost::json::object& object);

namespace {

namespace json = boost::json;
using sandbox::makeComment;
using sandbox::Reply;
using sandbox::Server;
using sandbox::V5Service;

json::array commentsWithBodies(std::initializer_list<const char*> bodies) {
  json::array comments;
  std::size_t n = 0;
  for (const char* body : bodies)
    comments.push_back(makeComment(n++, body));
  return comments;
}

class CommentsTest : public ::testing::Test {
 protected:
  void SetUp() override { API::flush_cache(); }
  void TearDown() override { API::flush_cache(); }

  V5 client(bool use_cache = false) {
    V5Options options;
    options.base_url = v5.base_url();
    options.use_cache = use_cache;
    return V5("client-id", options);
  }
  static std::vector<std::string> bodies(const Comments& comments) {
    std::vector<std::string> result;
    for (const auto& comment : comments)
      result.emplace_back(comment->message.data().at("body").as_string());
    return result;
  }
  std::vector<std::string> cursors() const {
    std::vector<std::string> result;
    for (const auto& request : server.requests())
      result.push_back(request.query);
    return result;
  }

  Server server;
  V5Service v5{server};
};

TEST_F(CommentsTest, WalksEveryPageInOrderWithTheCursorOfThePageBefore) {
  v5.add_replay("42", {commentsWithBodies({"a", "b"}), {}, commentsWithBodies({"c"})});
  const V5 twitch = client();
  EXPECT_EQ(bodies(twitch.comments("42")),
            (std::vector<std::string>{"a Kappa", "b Kappa", "c Kappa"}));
  EXPECT_EQ(cursors(), (std::vector<std::string>{"cursor=", "cursor=page-1", "cursor=page-2"}));
  const auto request = server.requests().front();
  EXPECT_EQ(request.path, "/v5/videos/42/comments");
  EXPECT_EQ(request.headers.find("Client-ID"), "client-id");
  EXPECT_FALSE(request.headers.contains("Authorization"));
}

TEST_F(CommentsTest, FirstPageWithoutNextEndsTheWalkAfterOneRequest) {
  v5.add_replay("1", {commentsWithBodies({"only"})});
  EXPECT_EQ(bodies(client().comments(1)).size(), 1u);
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(CommentsTest, NextThatIsNullOrEmptyEndsTheWalk) {
  for (const char* page : {R"({"comments":[],"_next":null})", R"({"comments":[],"_next":""})"}) {
    Server fresh;
    fresh.script("GET", "/v5/videos/9/comments", {Reply::json(page)});
    V5Options options;
    options.base_url = fresh.base_url() + "/v5";
    const V5 twitch("id", options);
    EXPECT_TRUE(bodies(twitch.comments("9")).empty());
    EXPECT_EQ(fresh.request_count(), 1u) << page;
  }
}

TEST_F(CommentsTest, VideoIdAsNumberAndAsTextGiveTheSamePath) {
  const V5 twitch = client();
  EXPECT_EQ(twitch.comments(600123456).video_id(), "600123456");
  EXPECT_EQ(twitch.comments("600123456").video_id(), "600123456");
  for (const char* bad : {"", "..", "1/2", "a\\b"}) {
    EXPECT_THROW(twitch.comments(bad), std::invalid_argument) << bad;
  }
}

TEST_F(CommentsTest, IndexingWalksOnlyAsFarAsNeeded) {
  v5.add_replay("42", {commentsWithBodies({"a", "b"}), commentsWithBodies({"c"})});
  const Comments comments = client().comments("42");
  EXPECT_EQ(comments[1]->message.body, "b Kappa");
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_EQ(comments[3], nullptr);
  EXPECT_EQ(server.request_count(), 3u) << "a new walk through every page";
}

TEST_F(CommentsTest, IndexingGivesEachCommentOfTheFixturePagesInTurn) {
  std::vector<Reply> pages;
  json::array expected;
  for (const auto text : testing::fake_twitch::replayPages()) {
    pages.push_back(Reply::json(std::string(text)));
    const json::value page = json::parse(text);
    for (const auto& comment : page.at("comments").as_array())
      expected.push_back(comment);
  }
  for (std::size_t i = 0; i <= expected.size(); ++i) {
    server.script("GET", "/v5/videos/8/comments", pages);
    const auto comment = client().comments("8")[i];
    if (i == expected.size()) {
      EXPECT_EQ(comment, nullptr);
    } else {
      SCOPED_TRACE(::testing::Message() << "comment " << i);
      ASSERT_NE(comment, nullptr);
      expectRecordOf(*comment, expected[i].as_object());
    }
  }
}

TEST_F(CommentsTest, CacheServesASecondWalkWithoutRequests) {
  v5.add_replay("42", {commentsWithBodies({"a"}), commentsWithBodies({"b"})});
  const Comments comments = client(true).comments("42");
  EXPECT_EQ(comments[5], nullptr);
  EXPECT_EQ(comments[5], nullptr);
  EXPECT_EQ(bodies(comments), (std::vector<std::string>{"a Kappa", "b Kappa"}));
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(CommentsTest, WithoutTheCacheEveryWalkAsksAgain) {
  v5.add_replay("42", {commentsWithBodies({"a"})});
  const Comments comments = client().comments("42");
  bodies(comments);
  bodies(comments);
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(CommentsTest, StatusErrorReachesTheWalkerAfterTheEarlierComments) {
  server.script("GET", "/v5/videos/5/comments",
                {Reply::json(json::serialize(
                     json::object{{"comments", commentsWithBodies({"a"})}, {"_next", "x"}})),
                 Reply::json(R"({"error":"Internal"})", 503)});
  const Comments comments = client().comments("5");
  auto it = comments.begin();
  EXPECT_EQ((*it)->message.body, "a Kappa");
  try {
    ++it;
    FAIL() << "no error";
  } catch (const HttpStatusError& error) {
    EXPECT_EQ(error.status(), 503);
  }
}

TEST_F(CommentsTest, StalledPageEndsAsABrokenConnectionWithinItsLimit) {
  v5.add_replay("5", {commentsWithBodies({"a", "b"})});
  Reply before;
  before.stall_before_head = true;
  Reply midBody = Reply::json(std::string(4096, ' ') + R"({"comments":[]})");
  midBody.stall_after_body_bytes = 100;
  for (const Reply& stall : {before, midBody}) {
    server.fault("GET", "/v5/videos/5/comments", stall);
    Comments comments = client().comments("5");
    // Long enough for a page that is served, even on a loaded machine.
    comments.setPageLimits({std::chrono::seconds(10), std::chrono::seconds(2)});
    EXPECT_THROW(bodies(comments), ConnectError);
    EXPECT_EQ(bodies(comments), (std::vector<std::string>{"a Kappa", "b Kappa"}))
        << "the next walk is answered";
  }
}

TEST_F(CommentsTest, StopGivesUpAPageRequestWhileItRuns) {
  Reply stall;
  stall.stall_before_head = true;
  server.fault("GET", "/v5/videos/5/comments", stall);
  Comments comments = client().comments("5");
  std::atomic<bool> stop{false};
  comments.stopWhen([&stop] { return stop.load(); });
  auto walk = std::async(std::launch::async, [&comments] { return bodies(comments); });
  ASSERT_TRUE(velorin::testing::waitUntil([this] { return server.request_count() == 1; }));
  stop = true;
  // Well within the page's read limit of 30 seconds.
  ASSERT_EQ(walk.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_THROW(walk.get(), RequestCancelled);
}

TEST_F(CommentsTest, MalformedPagesFailTheWalk) {
  const char* pages[] = {R"({"_next":"x"})",
                         R"({"comments":{}})",
                         R"({"comments":[1]})",
                         R"({"comments":[{"message":{}}]})",
                         R"({"comments":[],"_next":5})",
                         R"({"comments":[],"_prev":tru})",
                         R"({"comments":[]}])",
                         "[]"};
  for (const char* page : pages) {
    server.script("GET", "/v5/videos/5/comments", {Reply::json(page)});
    EXPECT_THROW(bodies(client().comments("5")), std::runtime_error) << page;
  }
}

TEST_F(CommentsTest, CommentThatCannotBeBuiltFailsTheWalkAfterTheCommentsBeforeIt) {
  json::array comments = commentsWithBodies({"a", "b"});
  comments.insert(comments.begin() + 1, json::object{{"commenter", json::object()}});
  server.script("GET", "/v5/videos/5/comments",
                {Reply::json(json::serialize(json::object{{"comments", comments}}))});
  const Comments walk = client().comments("5");
  auto it = walk.begin();
  EXPECT_EQ((*it)->message.body, "a Kappa");
  EXPECT_THROW(++it, std::runtime_error);
}

TEST_F(CommentsTest, RecordsOutliveTheWalkAndCrossThreads) {
  v5.add_generated_replay("7", 3, 50);
  std::vector<std::shared_ptr<const Comment>> kept;
  {
    const Comments comments = client().comments("7");
    for (const auto& comment : comments)
      kept.push_back(comment);
  }
  ASSERT_EQ(kept.size(), 150u);
  std::size_t characters = 0;
  std::thread reader([&] {
    for (const auto& comment : kept)
      characters += comment->message.body.as_string().size();
  });
  reader.join();
  kept.clear();
  EXPECT_GT(characters, 150u);
}

TEST(V5Client, BuildsItsRequestLayerWithTheGivenSettings) {
  const V5 defaults("id");
  EXPECT_EQ(defaults.api->base_url, V5::BASE_URL());
  EXPECT_EQ(defaults.api->client_id, "id");
  EXPECT_FALSE(defaults.api->use_cache);
  EXPECT_EQ(defaults.api->cache_duration, std::chrono::minutes(30));
  EXPECT_TRUE(defaults.api->handle_rate_limit);
  EXPECT_FALSE(defaults.api->bearer_token);

  V5Options options;
  options.client_secret = "secret";
  options.request_rate = 5;
  options.use_cache = true;
  options.cache_duration = std::chrono::minutes(2);
  const V5 custom("id", options);
  EXPECT_EQ(custom.client_secret, "secret");
  EXPECT_FALSE(custom.api->client_secret) << "the secret is never handed to the request layer";
  EXPECT_EQ(custom.api->request_rate, 5);
  EXPECT_TRUE(custom.api->use_cache);
  EXPECT_EQ(custom.api->cache_duration, std::chrono::minutes(2));
}

}  // namespace
}  // namespace velorin::apiclient::v5
