/*
 * Tests the API client over real HTTP against a local sandbox server, with a fake clock in place
 * of real waiting. A typical test scripts the replies of a path, builds a client through the
 * fixture, sends requests, and then compares the recorded sleeps, the server's request count and
 * the shared cache with what it expects. The script must be in place before the first request, and
 * its last reply is repeated for further requests. The cache belongs to the API class and not to
 * one client, so the fixture empties it around each test.
 */
#include "apiclient/api.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <thread>

#include "apiclient/errors.h"
#include "sandbox/server.h"

namespace velorin::apiclient {
namespace {

using namespace std::chrono_literals;
using sandbox::Reply;
using sandbox::Server;

// A settable clock and a sleeper that only records, so that no test sleeps.
struct FakeTiming {
  std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
  std::vector<double> sleeps;

  // Both functions hold a pointer to this object, so a client built with them must not outlive it.
  // Assigning a new FakeTiming to the same object is fine, since its address stays.
  RateLimitTiming timing() {
    return RateLimitTiming{[this] { return now; },
                           [this](std::chrono::duration<double> time) {
                             sleeps.push_back(time.count());
                             // Moving the clock by the slept time lets a wait reach the reset
                             // moment as a real sleep would. The cast is needed because a duration
                             // in fractional seconds does not convert implicitly to the clock's
                             // whole ticks.
                             now += std::chrono::duration_cast<std::chrono::microseconds>(time);
                           }};
  }
  std::int64_t unixNow() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  }
};

// The reset is a moment in Unix seconds, not a span. The body is not empty, so a caching client
// can store it and serve it again; an empty value would count as a miss.
Reply rateLimited(std::int64_t remaining, std::int64_t reset, int status = 200) {
  Reply reply = Reply::json(R"({"data":[1]})", status);
  reply.headers.add("Ratelimit-Limit", "800");
  reply.headers.add("Ratelimit-Remaining", std::to_string(remaining));
  reply.headers.add("Ratelimit-Reset", std::to_string(reset));
  return reply;
}

class ApiTest : public ::testing::Test {
 protected:
  // Entries left by an earlier test could answer a request that this one expects to reach the
  // server.
  void SetUp() override { API::flush_cache(); }
  void TearDown() override { API::flush_cache(); }

  // Replaces whatever timing the options carry with the fake one. Without a bearer token in the
  // options the client starts with 30 points.
  API makeApi(APIOptions options = {}) {
    options.timing = fake.timing();
    return API(server.base_url() + "/helix/", "client", std::move(options));
  }

  Server server;
  FakeTiming fake;
};

struct UrlCase {
  const char* base;
  const char* path;
  const char* expected;
};

TEST(ApiUrl, JoinsBaseAndPathWithExactlyOneSlash) {
  // Slashes at the end of the base and at the start of the path collapse into one, which stays
  // even when the path is empty. Slashes inside the path are kept, while a space, non-ASCII bytes
  // and the characters ?, # and % are percent-encoded, so a path can't start a query by accident.
  const UrlCase cases[] = {
      {"https://x/helix", "users", "https://x/helix/users"},
      {"https://x/helix/", "users", "https://x/helix/users"},
      {"https://x/helix///", "/users", "https://x/helix/users"},
      {"https://x/helix", "///users/follows", "https://x/helix/users/follows"},
      {"https://x/helix//", "", "https://x/helix/"},
      {"https://x/v5", "videos/a b/ü?#%", "https://x/v5/videos/a%20b/%C3%BC%3F%23%25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(API(c.base)._url(c.path), c.expected) << c.base << " + " << c.path;
  }
}

struct QueryCase {
  QueryArgs args;
  const char* expected;
};

TEST(ApiQuery, EncodesArgumentsInOrderDroppingNulls) {
  // A list repeats its key once per element, so an empty list yields nothing, and nulls vanish
  // both as values and inside lists. An empty string is not null and stays as "cursor=". Unlike in
  // a path, a space becomes + and a slash becomes %2F.
  const QueryCase cases[] = {
      {{{"id", QueryList{1, 2}}, {"login", QueryList{}}}, "id=1&id=2"},
      {{{"user_id", "5"}, {"after", nullptr}, {"first", 9}}, "user_id=5&first=9"},
      {{{"first", 9}, {"user_id", "5"}}, "first=9&user_id=5"},
      {{{"cursor", ""}}, "cursor="},
      {{{"id", QueryList{nullptr, "x", nullptr}}}, "id=x"},
      {{{"q", "a b&c=d+e/ü~"}}, "q=a+b%26c%3Dd%2Be%2F%C3%BC~"},
      {{{"n", -12}}, "n=-12"},
      {{}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(http::encodeQuery(c.args.pairs()), c.expected);
}

// Order matters because the encoded query is part of the cache key. A null value is still held
// under its key, so contains finds "c" although the encoding leaves it out.
TEST(ApiQuery, SettingAPresentKeyKeepsItsPlace) {
  QueryArgs args{{"a", 1}, {"b", 2}};
  args.set("a", "x");
  args.set("c", nullptr);
  EXPECT_EQ(http::encodeQuery(args.pairs()), "a=x&b=2");
  EXPECT_EQ(args.begin()->first, "a");
  EXPECT_TRUE(args.contains("c"));
}

TEST(ApiHeaders, AddsClientIdAndTokenWhenSetAndLetsCustomFieldsWin) {
  APIOptions withToken;
  withToken.bearer_token = "Bearer abc";
  const API both("https://x", "id", withToken);
  EXPECT_EQ(both._headers(), (http::Headers{{"Client-ID", "id"}, {"Authorization", "Bearer abc"}}));
  // Field names match without regard to case: the lower-case "authorization" replaces the client's
  // own token instead of adding a second field.
  EXPECT_EQ(
      both._headers({{"authorization", "Bearer other"}, {"Accept", "x"}}),
      (http::Headers{{"Client-ID", "id"}, {"Authorization", "Bearer other"}, {"Accept", "x"}}));

  // An empty client id or token counts as unset and sends no field at all.
  APIOptions emptyToken;
  emptyToken.bearer_token = "";
  EXPECT_TRUE(API("https://x", "", emptyToken)._headers().empty());
  EXPECT_TRUE(API("https://x")._headers().empty());
}

TEST(ApiRateLimit, StartsWith800PointsWithATokenAnd30Without) {
  APIOptions withToken;
  withToken.bearer_token = "Bearer abc";
  EXPECT_EQ(API("https://x", "id", withToken).rate_limit().points, 800);
  EXPECT_EQ(API("https://x", "id", withToken).rate_limit().remaining, 800);
  EXPECT_EQ(API("https://x", "id").rate_limit().points, 30);
  EXPECT_EQ(API("https://x", "id").rate_limit().reset, 0);
}

struct WaitCase {
  const char* name;
  std::int64_t remaining;
  // Relative to the fake clock, which moves on with each case's sleeps; the absolute reset is
  // therefore worked out anew when the case's reply is scripted.
  std::int64_t resetFromNow;  // seconds
  bool handleRateLimit;
  std::vector<double> expectedSleeps;
};

// The wait is the time to the reset, held between 1 and 10 seconds: 5 stays 5, 60 becomes 10 and
// -30 becomes 1. One point left is enough to send at once, even with the reset still ahead.
TEST_F(ApiTest, WaitRuleSleepsOneToTenSecondsOnlyWhenNoPointsAreLeft) {
  const WaitCase cases[] = {
      {"five seconds ahead", 0, 5, true, {5.0}}, {"a minute ahead", 0, 60, true, {10.0}},
      {"in the past", 0, -30, true, {1.0}},      {"points left", 1, 5, true, {}},
      {"handling off", 0, 5, false, {}},
  };
  for (const auto& c : cases) {
    server.script("GET", "/helix/videos",
                  {rateLimited(c.remaining, fake.unixNow() + c.resetFromNow)});
    APIOptions options;
    options.handle_rate_limit = c.handleRateLimit;
    API api = makeApi(options);
    fake.sleeps.clear();
    // Brings in the scripted headers. A new client still has its starting points, so only the
    // second request can be held back by them.
    api.get("videos");
    EXPECT_TRUE(fake.sleeps.empty()) << c.name << ": the first request never waits";
    api.get("videos");
    EXPECT_EQ(fake.sleeps, c.expectedSleeps) << c.name;
  }
}

// A reset of 0 lies far in the past on the fake clock, so the computed wait is negative and is
// raised to one second.
TEST_F(ApiTest, ResetZeroGivesTheShortestWait) {
  server.script("GET", "/helix/videos", {rateLimited(0, 0)});
  API api = makeApi();
  api.get("videos");
  api.get("videos");
  EXPECT_EQ(fake.sleeps, std::vector<double>{1.0});
}

// The first answer sets the limit to 100 but leaves the remaining points at 30, as their text is
// no number. The second carries a valid 0, which is ignored because Ratelimit-Limit is absent;
// that field decides whether the others are read at all.
TEST_F(ApiTest, RateLimitHeadersUpdateOnlyTheFieldsTheyCarry) {
  Reply partial = Reply::json("{}");
  partial.headers.add("ratelimit-limit", "100");
  partial.headers.add("RateLimit-Remaining", "not a number");
  Reply noLimit = Reply::json("{}");
  noLimit.headers.add("Ratelimit-Remaining", "0");
  server.script("GET", "/helix/a", {partial, noLimit});
  API api = makeApi();
  api.get("a");
  EXPECT_EQ(api.rate_limit().points, 100);
  EXPECT_EQ(api.rate_limit().remaining, 30);
  api.get("a");
  EXPECT_EQ(api.rate_limit().remaining, 30) << "without Ratelimit-Limit nothing changes";
}

// The 429 itself brings the limits, no points left and a reset 3 seconds ahead, so the resend
// waits those 3 seconds. The caller sees only the second answer, and the resend repeats the same
// query.
TEST_F(ApiTest, ResendsAfter429AndTheFinalAnswerDecides) {
  server.script("GET", "/helix/users",
                {rateLimited(0, fake.unixNow() + 3, 429), Reply::json(R"({"data":["ok"]})")});
  API api = makeApi();
  const auto value = api.get("users", {{"id", 1}});
  EXPECT_EQ(value->at("data").at(0).as_string(), "ok");
  EXPECT_EQ(fake.sleeps, std::vector<double>{3.0});
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].query, "id=1");
}

// Without headers the client still believes it has 30 points, so the wait rule alone would resend
// at once. A fixed second before each resend takes its place: two 429 answers give two pauses and
// three requests.
TEST_F(ApiTest, A429WithoutReasonToWaitPausesOneSecondBeforeResending) {
  server.script("GET", "/helix/users", {Reply::text(429), Reply::text(429), Reply::json("[1]")});
  API api = makeApi();
  api.get("users");
  EXPECT_EQ(fake.sleeps, (std::vector<double>{1.0, 1.0}));
  EXPECT_EQ(server.request_count(), 3u);
}

// The wait before each request, after the answers so far. Every case sends a request per
// reply.
TEST_F(ApiTest, WaitRuleFollowsTheAnswersStates) {
  const auto plain = [] { return Reply::json(R"({"data":[1]})"); };
  const struct {
    const char* name;
    std::vector<Reply> replies;
    std::vector<double> sleeps;
  } cases[] = {
      {"no headers never wait", {plain(), plain(), plain()}, {}},
      {"a zero waits until the reset", {rateLimited(0, 1'700'000'005), plain(), plain()}, {5.0}},
      {"points left: no wait", {rateLimited(3, 1'700'000'005), plain()}, {}},
      {"a later zero waits again",
       {rateLimited(0, 1'700'000'002), plain(), rateLimited(0, 1'700'000'030), plain()},
       {2.0, 10.0}},
      {"headers with points end the wait state",
       {rateLimited(0, 1'700'000'002), rateLimited(5, 1'700'000'002), plain()},
       {2.0}},
  };
  for (const auto& c : cases) {
    server.script("GET", "/helix/videos", c.replies);
    // Puts the clock back to 1'700'000'000, on which the resets in the table are based. In the
    // fourth case the first wait moves it 2 seconds on, so the later reset is 28 seconds ahead and
    // is cut to 10.
    fake = FakeTiming{};
    API api = makeApi();
    // The last reply can't show a wait, since no request follows it. The changing page number
    // gives each request its own query.
    for (std::size_t i = 0; i < c.replies.size(); ++i)
      api.get("videos", {{"page", static_cast<std::int64_t>(i)}});
    EXPECT_EQ(fake.sleeps, c.sleeps) << c.name;
  }
}

// The 429 leaves zero points on record and the resend's answer has no headers to correct that.
// Were the old zero still obeyed, each of the four later pages would wait a second too.
TEST_F(ApiTest, AnAnswerWithoutHeadersAfterA429WithNoPointsLeftEndsTheWaiting) {
  server.script("GET", "/helix/videos",
                {rateLimited(0, fake.unixNow() + 1, 429), Reply::json(R"({"data":[1]})")});
  API api = makeApi();
  for (int page = 0; page < 5; ++page)
    api.get("videos", {{"page", page}});
  EXPECT_EQ(fake.sleeps, std::vector<double>{1.0}) << "only the 429 waited";
}

TEST_F(ApiTest, A429ForeverEndsAsAnErrorAfterBoundedResends) {
  // Covers both ways to pause, the fixed second without headers and the wait rule with them; the
  // bound on resends must hold for each.
  for (const Reply& reply : {Reply::text(429), rateLimited(0, fake.unixNow() + 60, 429)}) {
    server.script("GET", "/helix/users", {reply});
    // The server counts over the whole test, so each round is measured as a difference: the first
    // request plus the permitted resends.
    const std::size_t before = server.request_count();
    API api = makeApi();
    try {
      api.get("users");
      FAIL() << "no error";
    } catch (const HttpStatusError& error) {
      EXPECT_EQ(error.status(), 429);
    }
    EXPECT_EQ(server.request_count() - before, 1u + API::MAX_RESENDS_AFTER_429);
  }
}

// With handling off even the first 429 is raised to the caller, without a pause or a resend.
TEST_F(ApiTest, A429WithHandlingOffIsAnError) {
  server.script("GET", "/helix/users", {Reply::text(429)});
  APIOptions options;
  options.handle_rate_limit = false;
  API api = makeApi(options);
  try {
    api.get("users");
    FAIL() << "no error";
  } catch (const HttpStatusError& error) {
    EXPECT_EQ(error.status(), 429);
  }
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(ApiTest, ErrorStatusesRaiseWithTheStatusAndNoCredentialInTheMessage) {
  for (const int status : {400, 401, 404, 418, 500, 503, 599}) {
    server.script("GET", "/helix/videos", {Reply::json(R"({"error":"x"})", status)});
    APIOptions options;
    options.bearer_token = "Bearer sekrit";
    // Caching is on so that the check below means something: a failed request must leave no entry
    // under its key.
    options.use_cache = true;
    API api = makeApi(options);
    try {
      api.get("videos", {{"id", "42"}});
      ADD_FAILURE() << status << ": no error";
    } catch (const HttpStatusError& error) {
      EXPECT_EQ(error.status(), status);
      const std::string message = error.what();
      EXPECT_NE(message.find("GET " + server.base_url() + "/helix/videos"), std::string::npos)
          << message;
      EXPECT_EQ(message.find("sekrit"), std::string::npos);
      EXPECT_EQ(message.find("client"), std::string::npos);
    }
    EXPECT_FALSE(API::SHARED_CACHE.has("GET:" + server.base_url() + "/helix/videos?id=42"));
  }
}

// The second scripted body differs from the first, so n shows which request an answer came from.
// The key is the method, a colon and the full URL with its encoded query; since arguments keep
// their order, a=1&b=2 and b=2&a=1 are two entries.
TEST_F(ApiTest, CachingClientServesRepeatsFromTheCacheKeyedByMethodAndFullUrl) {
  server.script("GET", "/helix/streams", {Reply::json(R"({"n":1})"), Reply::json(R"({"n":2})")});
  APIOptions options;
  options.use_cache = true;
  API api = makeApi(options);
  const auto first = api.get("streams", {{"a", 1}, {"b", 2}});
  const auto again = api.get("streams", {{"a", 1}, {"b", 2}});
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_EQ(first, again) << "the cached value itself is handed out";
  EXPECT_TRUE(API::SHARED_CACHE.has("GET:" + server.base_url() + "/helix/streams?a=1&b=2"));

  const auto reordered = api.get("streams", {{"b", 2}, {"a", 1}});
  EXPECT_EQ(server.request_count(), 2u) << "another order is another key";
  EXPECT_EQ(reordered->at("n").as_int64(), 2);
}

// This client doesn't cache, so after the inner block both the answer and the client are gone and
// only the copy can keep the shared storage alive. The name is long enough to need memory from
// that storage, so reading it afterwards depends on the copy's share in it.
TEST_F(ApiTest, AnswersOutliveTheirCopies) {
  const std::string body = R"({"data":[{"name":"a name longer than the inline size"}]})";
  server.script("GET", "/helix/users", {Reply::json(body)});

  std::optional<boost::json::value> counted_copy;
  {
    API api = makeApi();
    const auto answer = api.get("users");
    counted_copy.emplace(answer->at("data"));  // made with the answer's own storage
    EXPECT_EQ(counted_copy->storage(), answer->storage());
  }
  EXPECT_EQ(counted_copy->at(0).at("name"), "a name longer than the inline size");
}

// The only answer leaves no points, so a second request to the server would have to wait 5
// seconds. The cache is asked before the wait rule, and the repeat costs neither time nor a
// request.
TEST_F(ApiTest, CacheHitNeverWaits) {
  server.script("GET", "/helix/s", {rateLimited(0, fake.unixNow() + 5)});
  APIOptions options;
  options.use_cache = true;
  API api = makeApi(options);
  api.get("s");
  api.get("s");
  EXPECT_TRUE(fake.sleeps.empty());
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(ApiTest, CachedEmptyValueIsAMissAndIsReplaced) {
  server.script("GET", "/helix/games", {Reply::json(R"({"data":[]})")});
  const std::string key = "GET:" + server.base_url() + "/helix/games";
  // An empty object is planted under the exact key that the request will build. It is treated as
  // if nothing were stored, and the fetched answer then overwrites it.
  API::SHARED_CACHE.set(key, std::make_shared<const boost::json::value>(boost::json::object()));
  APIOptions options;
  options.use_cache = true;
  API api = makeApi(options);
  api.get("games");
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_EQ(*API::SHARED_CACHE.get(key), boost::json::parse(R"({"data":[]})"));
}

TEST_F(ApiTest, IgnoreCacheNeitherReadsNorWrites) {
  server.script("GET", "/helix/users", {Reply::json(R"({"fresh":true})")});
  const std::string key = "GET:" + server.base_url() + "/helix/users";
  API::SHARED_CACHE.set(key, std::make_shared<const boost::json::value>(boost::json::parse("[1]")));
  APIOptions options;
  options.use_cache = true;
  API api = makeApi(options);
  // The fourth argument bypasses the cache for this call alone, although the client has it
  // switched on. The planted [1] is neither returned nor overwritten.
  EXPECT_TRUE(api.get("users", {}, {}, true)->at("fresh").as_bool());
  EXPECT_EQ(*API::SHARED_CACHE.get(key), boost::json::parse("[1]"));
}

TEST_F(ApiTest, ClientWithoutCacheAlwaysSends) {
  server.script("GET", "/helix/users", {Reply::json("[1]")});
  API api = makeApi();
  api.get("users");
  api.get("users");
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_FALSE(API::SHARED_CACHE.has("GET:" + server.base_url() + "/helix/users"));
}

// The status is 200, so the failure comes from the JSON parser, and its exception reaches the
// caller unchanged. Storing happens only after parsing has succeeded.
TEST_F(ApiTest, BodyThatIsNotJsonFailsAndIsNotStored) {
  server.script("GET", "/helix/users", {Reply::text(200, "<html>")});
  APIOptions options;
  options.use_cache = true;
  API api = makeApi(options);
  EXPECT_THROW(api.get("users"), boost::system::system_error);
  EXPECT_FALSE(API::SHARED_CACHE.has("GET:" + server.base_url() + "/helix/users"));
}

TEST_F(ApiTest, TextAnswersAreStoredAsTheirTextOnceTheReaderAcceptsThem) {
  server.script("GET", "/helix/pages", {Reply::json(R"({"n":1})")});
  const std::string key = "GET:" + server.base_url() + "/helix/pages";
  APIOptions options;
  options.use_cache = true;
  API api = makeApi(options);
  // The reader runs before the text is stored, so its exception both reaches the caller and keeps
  // the text out of the cache. The next call must therefore send again, which makes the second
  // request.
  EXPECT_THROW(
      api.get_text("pages", {}, [](const Cache::Text&) { throw std::runtime_error("no"); }),
      std::runtime_error);
  EXPECT_FALSE(API::SHARED_CACHE.has(key)) << "a refused text is not stored";

  Cache::Text first;
  api.get_text("pages", {}, [&](const Cache::Text& text) { first = text; });
  EXPECT_EQ(first->view(), R"({"n":1})");
  EXPECT_EQ(API::SHARED_CACHE.get_text(key), first) << "the received text itself is stored";
  Cache::Text again;
  api.get_text("pages", {}, [&](const Cache::Text& text) { again = text; });
  EXPECT_EQ(again, first);
  EXPECT_EQ(server.request_count(), 2u);

  // Emptiness is judged by the JSON content and not by the length of the text: braces with only
  // spaces around and between them still count as an empty value.
  API::SHARED_CACHE.set(key, common::PaddedText::copy(" { } "));
  api.get_text("pages", {}, [&](const Cache::Text& text) { again = text; });
  EXPECT_EQ(server.request_count(), 3u) << "an empty value is a miss";
  EXPECT_EQ(again->view(), R"({"n":1})");
}

TEST_F(ApiTest, SendsHeadersAndCustomFields) {
  server.script("GET", "/helix/users", {Reply::json("[1]")});
  APIOptions options;
  options.bearer_token = "Bearer tok";
  API api = makeApi(options);
  api.get("users", {}, {{"Accept", "application/json"}});
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].headers.find("Client-ID"), "client");
  EXPECT_EQ(received[0].headers.find("Authorization"), "Bearer tok");
  EXPECT_EQ(received[0].headers.find("Accept"), "application/json");
}

// The connection drops after 3 of the 500 body bytes, when the head with its limit of 5 is already
// out. The points staying at 30 shows that limits are taken over only from an answer that arrived
// whole.
TEST_F(ApiTest, BrokenConnectionPassesThroughAndKeepsTheRateLimit) {
  Reply broken = Reply::json(std::string(500, ' '));
  broken.headers.add("Ratelimit-Limit", "5");
  broken.drop_after_body_bytes = 3;
  server.script("GET", "/helix/users", {broken});
  API api = makeApi();
  EXPECT_THROW(api.get("users"), ConnectError);
  EXPECT_EQ(api.rate_limit().points, 30);
}

TEST_F(ApiTest, OneClientServesSeveralThreadsAtOnce) {
  server.script("GET", "/helix/users", {rateLimited(10, 0)});
  APIOptions options;
  options.use_cache = true;
  // Built without the fixture's helper, because the fake clock and its list of sleeps have no lock
  // and must not be used from several threads. With 10 points left in each answer, no request has
  // a reason to wait.
  API api(server.base_url() + "/helix", "client", options);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&api, t] {
      // Each thread asks for five ids of its own, four times each; thread 2, for example, uses 200
      // to 204. As no two threads share an id, they can't race to fill the same entry, and the 80
      // calls lead to exactly 20 requests.
      for (int i = 0; i < 20; ++i)
        api.get("users", {{"id", t * 100 + i % 5}});
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(api.rate_limit().remaining, 10);
  EXPECT_EQ(server.request_count(), 20u);
}

}  // namespace
}  // namespace velorin::apiclient
