/*
 * Exercises the cache's expiry rules, its value and text entries, and its use from several
 * threads. The fixture gives its caches a clock that reads a member of the test, so time moves
 * only when a test changes that member and expiries can be compared exactly, without sleeping. The
 * clock and thread tests at the end do without the fixture and run on real time.
 */
#include "apiclient/cache.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <thread>

namespace velorin::apiclient {
namespace {

using namespace std::chrono_literals;

class CacheTest : public ::testing::Test {
 protected:
  // The clock captures the fixture and reads `now` afresh on each call, so a change to `now`
  // reaches a cache that already exists.
  Cache make(std::optional<Cache::Duration> duration = std::nullopt) {
    return Cache(duration, [this] { return now; });
  }
  static Cache::Value json(std::string_view text) {
    return std::make_shared<const boost::json::value>(boost::json::parse(text));
  }

  Cache::Instant now{std::chrono::seconds(1'000'000)};
};

TEST_F(CacheTest, DefaultLifetimeIsThirtyMinutesAlsoForZero) {
  // Zero counts as no duration given, both in the constructor and in set, so it cannot be used to
  // ask for immediate expiry. A negative duration does that.
  for (const auto duration :
       {std::optional<Cache::Duration>{}, std::optional<Cache::Duration>{0s}}) {
    Cache cache = make(duration);
    EXPECT_EQ(cache.set("k", json("1")), now + 30min);
    EXPECT_EQ(cache.set("k", json("1"), 0s), now + 30min);
  }
  EXPECT_EQ(make(5s).set("k", json("1")), now + 5s);
  // The lifetime passed to set wins over the cache's own, 2s against 5s.
  EXPECT_EQ(make(5s).set("k", json("1"), 2s), now + 2s);
}

TEST_F(CacheTest, GetHandsOutTheStoredValueUntilItsExpiryInclusive) {
  Cache cache = make(10s);
  const auto value = json(R"({"a":1})");
  cache.set("k", value);
  EXPECT_EQ(cache.get("k"), value);
  now += 10s;
  EXPECT_FALSE(cache.expired("k")) << "expiry equal to now is not expired";
  EXPECT_EQ(cache.get("k"), value);
  now += 1us;
  EXPECT_TRUE(cache.expired("k"));
  EXPECT_EQ(cache.get("k"), nullptr);
  // The second argument asks for the entry even though it has expired.
  EXPECT_EQ(cache.get("k", true), value);
  EXPECT_TRUE(cache.has("k")) << "get leaves an expired entry in place";
}

TEST_F(CacheTest, NegativeDurationStoresAnEntryThatIsExpiredAtOnce) {
  Cache cache = make();
  cache.set("k", json("[1]"), -1s);
  EXPECT_TRUE(cache.has("k"));
  EXPECT_TRUE(cache.expired("k"));
  EXPECT_EQ(cache.get("k"), nullptr);
  EXPECT_EQ(*cache.get("k", true), boost::json::parse("[1]"));
}

TEST_F(CacheTest, ExtendAndSetExpirationMoveAnEntryBothWays) {
  Cache cache = make(1s);
  cache.set("k", json("1"));
  now += 5s;
  EXPECT_EQ(cache.get("k"), nullptr);
  // The extension counts from the old expiry, not from the present. Stored at T for 1s and
  // extended by 10s at T + 5s, the entry ends at T + 11s, which is 6s from now.
  EXPECT_EQ(cache.extend("k", 10s), now - 5s + 1s + 10s);
  EXPECT_NE(cache.get("k"), nullptr);
  cache.set_expiration("k", now - 1s);
  EXPECT_TRUE(cache.expired("k"));
  cache.set_expiration("k", now);
  EXPECT_FALSE(cache.expired("k"));
}

TEST_F(CacheTest, OperationsOnAnAbsentKeyCreateNothing) {
  Cache cache = make();
  // extend reports a missing key by an empty optional, while the two calls after it pass over the
  // key silently.
  EXPECT_EQ(cache.extend("k", 10s), std::nullopt);
  cache.set_expiration("k", now + 1h);
  cache.remove("k");
  EXPECT_FALSE(cache.has("k"));
  EXPECT_FALSE(cache.expired("k"));
  EXPECT_EQ(cache.get("k", true), nullptr);
}

TEST_F(CacheTest, SetReplacesValueAndExpiry) {
  Cache cache = make();
  cache.set("k", json("1"), 1h);
  // The second lifetime is the shorter one, so the lookup 2s later would still succeed if the
  // first expiry had survived.
  cache.set("k", json("2"), 1s);
  EXPECT_EQ(*cache.get("k"), boost::json::value(2));
  now += 2s;
  EXPECT_EQ(cache.get("k"), nullptr);
}

TEST_F(CacheTest, KeysAreExactAndCaseSensitive) {
  Cache cache = make();
  cache.set("helix.users.login.abc", json("1"));
  EXPECT_FALSE(cache.has("helix.users.login.ABC"));
  EXPECT_FALSE(cache.has("helix.users.login.ab"));
}

TEST_F(CacheTest, EmptyObjectIsReturnedAsStored) {
  Cache cache = make();
  cache.set("k", json("{}"));
  EXPECT_EQ(*cache.get("k"), boost::json::object());
}

TEST_F(CacheTest, FlushRemovesEverythingAndCleanOnlyTheExpired) {
  Cache cache = make();
  cache.set("old", json("1"), 1s);
  cache.set("new", json("2"), 1h);
  now += 2s;
  cache.clean();
  EXPECT_FALSE(cache.has("old"));
  EXPECT_TRUE(cache.has("new"));
  cache.flush();
  EXPECT_FALSE(cache.has("new"));
}

TEST_F(CacheTest, HandedOutValueOutlivesItsEntry) {
  Cache cache = make();
  cache.set("k", json(R"(["kept"])"));
  // This shared pointer keeps the value alive after flush has dropped the cache's own reference.
  const auto value = cache.get("k");
  cache.flush();
  EXPECT_EQ(value->at(0).as_string(), "kept");
}

TEST_F(CacheTest, TextEntriesAreHandedOutAsStoredOrParsedAndValuesAsText) {
  Cache cache = make();
  const auto text = common::PaddedText::copy(R"({"comments":[1,2]})");
  cache.set("text", text);
  EXPECT_EQ(cache.get_text("text"), text) << "the stored text itself";
  EXPECT_EQ(*cache.get("text"), boost::json::parse(R"({"comments":[1,2]})"));
  cache.set("value", json(R"({"a":[true]})"));
  // Both sides are parsed before comparing, so the test does not depend on how the stored value is
  // laid out as text.
  EXPECT_EQ(boost::json::parse(cache.get_text("value")->view()),
            boost::json::parse(R"({"a":[true]})"));
  cache.set("text", text, -1s);
  EXPECT_EQ(cache.get_text("text"), nullptr);
  EXPECT_EQ(cache.get_text("text", true), text);
}

TEST_F(CacheTest, StoringManyEntriesDropsOnlyExpiredOnes) {
  Cache cache = make();
  for (int i = 0; i < 100; ++i)
    cache.set("expired" + std::to_string(i), json("1"), -1s);
  // Nothing here calls clean, so the expired entries have to go as a side effect of these later
  // set calls.
  for (int i = 0; i < 100; ++i)
    cache.set("fresh" + std::to_string(i), json("1"), 1h);
  EXPECT_FALSE(cache.has("expired0"));
  for (int i = 0; i < 100; ++i)
    EXPECT_NE(cache.get("fresh" + std::to_string(i)), nullptr);
}

TEST(CacheClock, LocalNowFollowsTheWallClock) {
  const auto before = std::chrono::system_clock::now();
  const auto local = Cache::localNow();
  const auto offset = local.time_since_epoch() - before.time_since_epoch();
  // Local time differs from UTC by at most 14 hours, so a limit of 15 holds in every zone and
  // leaves room for the time between the two readings.
  EXPECT_LT(std::chrono::abs(offset), std::chrono::hours(15));
}

TEST(CacheThreads, OperationsFromSeveralThreadsStayWhole) {
  Cache cache;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 200; ++i) {
        // Ten keys shared by four threads make writes, extensions and cleaning meet on the same
        // entries.
        const std::string key = "k" + std::to_string(i % 10);
        cache.set(key, std::make_shared<const boost::json::value>(t));
        const auto value = cache.get(key);
        // Another thread may have replaced the value since the set above, so only its presence and
        // kind are checked, not that it equals t.
        EXPECT_TRUE(value && value->is_int64());
        cache.extend(key, std::chrono::seconds(1));
        if (i % 50 == 0) cache.clean();
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_TRUE(cache.has("k0"));
}

TEST(CacheThreads, StoredTextsAreSharedAcrossThreads) {
  Cache cache;
  const std::string page = R"({"comments":[{"message":{"body":"a text of some length"}}]})";
  cache.set("page", common::PaddedText::copy(page));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, &page, t] {
      for (int i = 0; i < 200; ++i) {
        // Thread 0 keeps storing fresh copies of the same text while the others read, so a reader
        // may hold an older copy or the newest, and either must equal page.
        if (t == 0 && i % 20 == 0) cache.set("page", common::PaddedText::copy(page));
        const auto text = cache.get_text("page");
        // A failed ASSERT returns from this lambda only, so it ends the one thread's loop and the
        // others go on.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->view(), page);
        if (i % 50 == 0) {
          EXPECT_TRUE(cache.get("page")->is_object());
        }
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
}

}  // namespace
}  // namespace velorin::apiclient
