/*
 * Checks the lists of followers and followed users. A Follows list fetches its pages as it is
 * walked, and users() turns the follows into users by asking for their ids in batches, leaving out
 * those in the client's cache. The tests count and read the requests the fake server received,
 * since most of the rules are about sending no more than needed.
 */
#include "apiclient/helix/resources/follows.h"

#include <gtest/gtest.h>

#include "apiclient/helix/helix.h"
#include "apiclient/helix/resources/clips.h"
#include "support/twitch_fixture.h"

namespace velorin::apiclient::helix {
namespace {

namespace sandbox = velorin::sandbox;

class FollowsTest : public velorin::testing::TwitchTest {
 protected:
  // "star" (id 1) is followed by 250 fans (ids 1000...) and follows 2 users (ids 2, 3).
  FollowsTest() {
    helix.add_user(sandbox::makeUser("1", "star"));
    helix.add_user(sandbox::makeUser("2", "friend"));
    helix.add_user(sandbox::makeUser("3", "rival"));
    // 250 makes two full pages of 100 and one of 50, and the same split again when the users are
    // asked for by id.
    for (int n = 0; n < 250; ++n) {
      const std::string id = std::to_string(1000 + n);
      helix.add_user(sandbox::makeUser(id, "fan" + id));
      helix.add_follow(sandbox::makeFollow(id, "Fan" + id, "1", "Star"));
    }
    helix.add_follow(sandbox::makeFollow("1", "Star", "2", "Friend"));
    helix.add_follow(sandbox::makeFollow("1", "Star", "3", "Rival"));
  }
};

TEST_F(FollowsTest, FollowersWalkThreePagesThenAskForTheirUsers) {
  // The client is a temporary and gone after this line, yet the user can still send requests for
  // its follows.
  const auto star = client().user("star");
  Follows followers = star->followers();
  EXPECT_EQ(followers.follow_type, "followers");
  const Users users = followers.users();
  EXPECT_EQ(users.data().size(), 250u);
  EXPECT_EQ(users[0]->login, "fan1000");

  const auto pages = requests_to("/helix/users/follows");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].query, "to_id=1&first=100");
  // The first request has no cursor; each later one carries "after" as its third parameter.
  for (std::size_t page = 1; page < pages.size(); ++page) {
    const auto pairs = pages[page].query_pairs();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[2].first, "after");
  }
  // The star, then the followers in as few requests as Twitch allows (100 ids each).
  const auto lookups = requests_to("/helix/users");
  ASSERT_EQ(lookups.size(), 4u);
  EXPECT_EQ(lookups[1].query_values("id").size(), 100u);
  EXPECT_EQ(lookups[3].query_values("id").size(), 50u);
}

TEST_F(FollowsTest, UsersLeaveOutThoseInTheCache) {
  // One client is kept for all calls, because the cache has to be shared between them.
  const Helix helixClient = client();
  helixClient.users({UserId{1000}, UserId{1001}});
  const Users users = helixClient.user("star")->followers().users();
  EXPECT_EQ(users.data().size(), 250u);
  const auto lookups = requests_to("/helix/users");
  ASSERT_EQ(lookups.size(), 5u) << "two fans, the star, then 248 followers";
  // The first two lookups are the two fans and the star. The 248 ids left make 100, 100 and 48,
  // starting at 1002 as 1000 and 1001 are cached.
  EXPECT_EQ(lookups[2].query_values("id").front(), "1002");
  EXPECT_EQ(lookups.back().query_values("id").size(), 48u);
}

TEST_F(FollowsTest, FollowingHoldsTheFollowedUsers) {
  const auto star = client().user("star");
  // The given from_id 99 gives way to the star's own id 1, while "first" is kept. It also limits
  // the whole walk to one follow, so Rival is not reached.
  Follows following = star->following({{"from_id", 99}, {"first", 1}});
  std::vector<std::string> names;
  for (const auto& follow : following) {
    names.push_back(displayText(follow->to_name));
    EXPECT_EQ(follow->follower()->login, "star");
  }
  EXPECT_EQ(names, std::vector<std::string>{"Friend"});
  EXPECT_EQ(requests_to("/helix/users/follows")[0].query, "from_id=1&first=1");

  std::vector<std::string> logins;
  for (const auto& user : star->following().users())
    logins.push_back(user->str());
  EXPECT_EQ(logins, (std::vector<std::string>{"friend", "rival"}));
}

TEST_F(FollowsTest, TotalIsTheFirstPageRequest) {
  const auto star = client().user("star");
  Follows followers = star->followers();
  EXPECT_EQ(followers.total(), 250);
  int count = 0;
  for (const auto& follow : followers) {
    (void)follow;
    // Stops at the 100th follow, the last of the first page. One step further would need a second
    // request.
    if (++count == 100) break;
  }
  EXPECT_EQ(requests_to("/helix/users/follows").size(), 1u) << "the cache answers the first page";
}

TEST_F(FollowsTest, TotalWithoutTotalKeyIsMinusOne) {
  helix.send_follow_total(false);
  // -1 tells an unknown total from a real total of 0.
  EXPECT_EQ(client().user("star")->following().total(), -1);
}

TEST_F(FollowsTest, OtherFollowTypeHasNoUsersAndSendsNothing) {
  // The type is neither "followers" nor "following", so users() stays empty without asking the
  // server.
  Follows follows(client().api, "friends", {{"from_id", 1}});
  EXPECT_TRUE(follows.users().data().empty());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(FollowsTest, PageWithoutDataGivesNoFollows) {
  // The scripted reply has a total but no "data" key, which must count as an empty page and not as
  // an error.
  server.script("GET", "/helix/users/follows", {sandbox::Reply::json(R"({"total":0})")});
  Follows follows(client().api, "followers", {{"to_id", 1}});
  EXPECT_TRUE(follows.begin() == follows.end());
}

TEST_F(FollowsTest, ClipsSendNothingAndHoldNothing) {
  Clips clips(client().api, {{"broadcaster_id", 1}});
  EXPECT_TRUE(clips.begin() == clips.end());
  // An index into the empty list gives null instead of throwing.
  EXPECT_EQ(clips[0], nullptr);
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace velorin::apiclient::helix
