/*
 * Looks users up by id and by login and checks which references reach the server, in what order
 * and in how many requests. A call drops duplicate references, takes what it can from the cache,
 * and asks for the rest in batches with ids ahead of logins. The resulting Users holds the cache
 * hits first and then the records of the answers. The fixture's three users are chosen so that an
 * id and a login can be the same digits.
 */
#include "apiclient/helix/resources/users.h"

#include <gtest/gtest.h>

#include "apiclient/helix/helix.h"
#include "support/twitch_fixture.h"

namespace velorin::apiclient::helix {
namespace {

namespace sandbox = velorin::sandbox;

class UsersTest : public velorin::testing::TwitchTest {
 protected:
  UsersTest() {
    helix.add_user(sandbox::makeUser("5", "a", "A"));
    helix.add_user(sandbox::makeUser("123", "bob", "Bob"));
    // This login equals the id of bob. A look-up that confused the two kinds of reference would
    // find the wrong user.
    helix.add_user(sandbox::makeUser("77", "123", "Digits"));
  }

  std::size_t userRequests() const { return requests_to("/helix/users").size(); }
};

TEST_F(UsersTest, SendsEachReferenceOnceIdsBeforeLogins) {
  // Five references, two of them in a nested list, reduce to id 5 and login a. An id and a login
  // cannot be recognised as the same user beforehand, so both are sent.
  Users users = client().users({UserId{5}, UserId{5}, "a", std::vector<UserRef>{"a", UserId{5}}});
  const auto sent = requests_to("/helix/users");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "id=5&login=a");
  // Twitch answers the one user once; it is held once.
  ASSERT_NE(users[0], nullptr);
  EXPECT_EQ(users[0]->display_name, "A");
  EXPECT_EQ(users[1], nullptr);
}

TEST_F(UsersTest, TextOfDigitsIsALoginAndANumberIsAnId) {
  // With caching off, neither look-up can be answered from the other's result, and both queries
  // show up at the server.
  const Helix helixClient = client(false);
  EXPECT_EQ(helixClient.user("123")->display_name, "Digits");
  EXPECT_EQ(helixClient.user(UserId{123})->display_name, "Bob");
  const auto sent = requests_to("/helix/users");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].query, "login=123");
  EXPECT_EQ(sent[1].query, "id=123");
}

TEST_F(UsersTest, RecordKeepsTypedFieldsAndRawObject) {
  const Helix helixClient = client();
  const auto user = helixClient.user("bob");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->_api, helixClient.api);
  EXPECT_EQ(user->id, "123");
  EXPECT_EQ(user->login, "bob");
  EXPECT_EQ(user->view_count, 123456);
  EXPECT_TRUE(user->email.is_null());
  EXPECT_EQ(user->data.at("created_at"), "2013-06-03T19:12:02Z");
  EXPECT_EQ(user->str(), "bob");
}

TEST_F(UsersTest, CachingClientAsksOnceForTheSameIdAndOthersEveryTime) {
  const Helix cached = client(true);
  EXPECT_NE(cached.user(UserId{5}), nullptr);
  EXPECT_NE(cached.user(UserId{5}), nullptr);
  EXPECT_EQ(userRequests(), 1u);

  const Helix uncached = client(false);
  EXPECT_NE(uncached.user(UserId{123}), nullptr);
  EXPECT_NE(uncached.user(UserId{123}), nullptr);
  // One request came from the caching client and two from the other, since its repeated look-up is
  // sent again.
  EXPECT_EQ(userRequests(), 3u);
}

TEST_F(UsersTest, IdLookUpFillsTheLoginEntryButNotOtherLetterCases) {
  const Helix cached = client(true);
  const auto byId = cached.user(UserId{123});
  const auto byLogin = cached.user("bob");
  ASSERT_NE(byLogin, nullptr);
  EXPECT_EQ(byLogin->data, byId->data);
  EXPECT_EQ(userRequests(), 1u);

  // Login entries are matched letter for letter. BOB misses the stored bob and goes to the server,
  // which does find the user.
  EXPECT_NE(cached.user("BOB"), nullptr);
  const auto sent = requests_to("/helix/users");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].query, "login=BOB");
}

TEST_F(UsersTest, HeldRecordsAreCacheHitsThenTheAnswer) {
  const Helix cached = client(true);
  // These two look-ups cost one request each and store bob under id 123 and a under id 5. The
  // request under test is therefore the third.
  cached.user("bob");
  cached.user(UserId{5});
  Users users = cached.users({"a", "123", UserId{123}, UserId{77}});
  // Hits: id 123, then login a; the request asks for id 77 and login 123.
  const auto sent = requests_to("/helix/users");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].query, "id=77&login=123");
  std::vector<std::string> logins;
  for (const auto& user : users)
    logins.push_back(user->str());
  // Id 77 and login 123 are the same user, so the answer adds a single record behind the two hits.
  // Among the hits the id comes before the login, although "a" was given first.
  EXPECT_EQ(logins, (std::vector<std::string>{"bob", "a", "123"}));
}

TEST_F(UsersTest, NoReferencesOrOnlyCachedOnesSendNothing) {
  const Helix cached = client(true);
  EXPECT_EQ(cached.users({})[0], nullptr);
  EXPECT_EQ(userRequests(), 0u);
  cached.users({UserId{5}, UserId{123}});
  // Three references name only two users. Hits are held once per reference, not per user, so user
  // 5 counts twice, through login a and through its id.
  EXPECT_EQ(cached.users({"a", std::vector<UserRef>{"bob", UserId{5}}}).data().size(), 3u);
  EXPECT_EQ(userRequests(), 1u);
}

TEST_F(UsersTest, UnknownLoginGivesNullAfterOneRequest) {
  EXPECT_EQ(client().user("nobody"), nullptr);
  EXPECT_EQ(userRequests(), 1u);
  // Nothing found, nothing stored: the next look-up asks again.
  EXPECT_EQ(client().user("nobody"), nullptr);
  EXPECT_EQ(userRequests(), 2u);
}

TEST_F(UsersTest, UsersAnswersBypassTheAddressKeyedCache) {
  const Helix cached = client(true);
  cached.user(UserId{5});
  // Only the entry under the id is removed. If the whole answer were also stored under its
  // address, the next look-up would be served from there and the count would stay at one.
  API::SHARED_CACHE.remove("helix.users.id.5");
  cached.user(UserId{5});
  EXPECT_EQ(userRequests(), 2u);
}

TEST_F(UsersTest, MoreThanAHundredReferencesGoOutInBatches) {
  // 150 ids, 60 made-up logins and the login a are 211 distinct references. Ids fill the batches
  // first: 100 ids, then 50 ids with 50 logins, then the remaining 11 logins.
  std::vector<UserRefArg> refs;
  for (int n = 0; n < 150; ++n)
    refs.emplace_back(UserId{n});
  for (int n = 0; n < 60; ++n)
    refs.emplace_back("login" + std::to_string(n));
  refs.emplace_back("a");
  Users users = client().users(refs);
  const auto sent = requests_to("/helix/users");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].query_values("id").size(), 100u);
  EXPECT_TRUE(sent[0].query_values("login").empty());
  EXPECT_EQ(sent[1].query_values("id").size(), 50u);
  EXPECT_EQ(sent[1].query_values("login").size(), 50u);
  EXPECT_EQ(sent[2].query_values("login").size(), 11u);
  // Found: ids 5 and 77 in the first batch, id 123 in the second, login a in the third.
  ASSERT_EQ(users.data().size(), 4u);
  EXPECT_EQ(users[2]->id, "123");
  EXPECT_EQ(users[3]->login, "a");
}

TEST_F(UsersTest, AnswerWithoutDataFails) {
  server.script("GET", "/helix/users", {sandbox::Reply::json(R"({"users":[]})")});
  EXPECT_THROW(client().user("a"), std::runtime_error);
}

TEST_F(UsersTest, VideosOfUsersPairsEachUserWithItsListing) {
  helix.add_video(sandbox::makeVideo("1001", "5"));
  helix.add_video(sandbox::makeVideo("2001", "123"));
  Users users = client().users({UserId{5}, UserId{123}});
  std::vector<std::string> found;
  // A step gives one user together with that user's own listing. Walking the inner listing before
  // the next step keeps the results grouped by user.
  for (auto [user, videos] : users.videos({{"first", 1}})) {
    for (const auto& video : videos)
      found.push_back(user->str() + ":" + displayText(video->id));
  }
  EXPECT_EQ(found, (std::vector<std::string>{"a:1001", "bob:2001"}));
}

}  // namespace
}  // namespace velorin::apiclient::helix
