/*
 * Checks how streams are reached from a user, from a list of users and from the client itself,
 * with one user who is live and one who is not. A missing stream surfaces as StreamNotFound,
 * except in is_live(), which reports it as false. Other failures have to stay visible as errors.
 */
#include "apiclient/helix/resources/streams.h"

#include <gtest/gtest.h>

#include "apiclient/errors.h"
#include "apiclient/helix/helix.h"
#include "support/twitch_fixture.h"

namespace velorin::apiclient::helix {
namespace {

namespace sandbox = velorin::sandbox;

class StreamsTest : public velorin::testing::TwitchTest {
 protected:
  StreamsTest() {
    helix.add_user(sandbox::makeUser("1", "live"));
    helix.add_user(sandbox::makeUser("2", "offline"));
    helix.add_stream(sandbox::makeStream("900", "1", "Speedruns"));
  }
};

TEST_F(StreamsTest, UserWhoIsNotLiveRaisesStreamNotFoundAfterOneRequest) {
  const auto user = client().user("offline");
  try {
    user->stream();
    FAIL() << "no error";
  } catch (const StreamNotFound& error) {
    EXPECT_STREQ(error.what(), "No stream was found");
  }
  // The look-up of the user went to another path and is not counted here. One entry means that the
  // miss was not tried again.
  const auto sent = requests_to("/helix/streams");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "user_id=2");
  EXPECT_FALSE(client(false).user("offline")->is_live());
}

TEST_F(StreamsTest, LiveUserHasAStreamWithItsBroadcaster) {
  const auto user = client().user("live");
  EXPECT_TRUE(user->is_live());
  const auto stream = user->stream();
  EXPECT_EQ(stream->str(), "Speedruns");
  EXPECT_EQ(stream->user_id, "1");
  EXPECT_EQ(stream->community_ids, boost::json::array()) << "absent: an empty list";
  EXPECT_EQ(stream->user()->login, "live");
}

TEST_F(StreamsTest, OtherErrorsPassThroughIsLive) {
  const auto user = client().user("live");
  // The user was fetched while the token still worked. Revoking it and flushing the cache forces
  // is_live() to ask the server, and the error status must not be mistaken for "not live".
  helix.revoke_token(TOKEN);
  API::flush_cache();
  EXPECT_THROW(user->is_live(), HttpStatusError);
}

TEST_F(StreamsTest, FacadeStreamsPairEachStreamWithItsUser) {
  // User 2 goes live for this test only, so that two streams have two different users to be paired
  // with.
  helix.add_stream(sandbox::makeStream("901", "2", "Chatting"));
  const Streams streams =
      client().streams({{"user_id", QueryList{std::int64_t{1}, std::int64_t{2}}}});
  std::vector<std::string> found;
  for (const auto& [stream, user] : streams.users())
    found.push_back(stream->str() + "/" + user->str());
  EXPECT_EQ(found, (std::vector<std::string>{"Speedruns/live", "Chatting/offline"}));
  EXPECT_EQ(requests_to("/helix/streams")[0].query, "user_id=1&user_id=2");
  EXPECT_EQ(streams[2], nullptr);
  EXPECT_THROW(client().stream({{"game_id", "404"}}), StreamNotFound);
}

TEST_F(StreamsTest, StreamsOfUsersEndWithStreamNotFound) {
  Users users = client().users({UserId{1}, UserId{2}});
  auto pairs = users.streams();
  auto it = pairs.begin();
  EXPECT_EQ((*it).second->str(), "Speedruns");
  // User 2 has no stream. The step itself must succeed, and the error appears only when the pair
  // is read.
  ++it;
  EXPECT_THROW(*it, StreamNotFound);
}

TEST_F(StreamsTest, AnswerWithoutDataFails) {
  server.script("GET", "/helix/streams", {sandbox::Reply::json("{}")});
  // The malformed answer is refused while streams() runs, without waiting for someone to iterate.
  EXPECT_THROW(client().streams({{"user_id", 1}}), std::runtime_error);
}

}  // namespace
}  // namespace velorin::apiclient::helix
