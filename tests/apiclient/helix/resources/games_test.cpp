#include "apiclient/helix/resources/games.h"

#include <gtest/gtest.h>

#include "apiclient/helix/helix.h"
#include "support/twitch_fixture.h"

namespace velorin::apiclient::helix {
namespace {

namespace sandbox = velorin::sandbox;

class GamesTest : public velorin::testing::TwitchTest {
 protected:
  GamesTest() {
    helix.add_game(sandbox::makeGame("33214", "Fortnite"));
    helix.add_game(sandbox::makeGame("509658", "Just Chatting"));
    helix.add_top_game(sandbox::makeGame("509658", "Just Chatting"));
    helix.add_top_game(sandbox::makeGame("21779", "League of Legends"));
  }
};

TEST_F(GamesTest, WithoutArgumentsNothingIsAskedFor) {
  const Helix helixClient = client();
  EXPECT_EQ(helixClient.games()[0], nullptr);
  EXPECT_EQ(helixClient.game(), nullptr);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(GamesTest, LooksGamesUpThroughTheResponseCache) {
  const Helix helixClient = client();
  const Games games = helixClient.games({{"id", "33214"}, {"name", "Just Chatting"}});
  ASSERT_NE(games[1], nullptr);
  EXPECT_EQ(games[0]->str(), "Fortnite");
  EXPECT_EQ(games[1]->id, "509658");
  EXPECT_EQ(games[2], nullptr);
  // These are the arguments of the listing above, so its stored answer is used and the count below
  // stays at one request. Of the two games found, game() hands back the first.
  EXPECT_EQ(helixClient.game({{"id", "33214"}, {"name", "Just Chatting"}})->str(), "Fortnite");
  const auto sent = requests_to("/helix/games");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "id=33214&name=Just+Chatting");
}

TEST_F(GamesTest, TopGamesInTheAnswersOrder) {
  const Helix helixClient = client();
  const auto top = helixClient.top_games({{"first", 2}});
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1]->str(), "League of Legends");
  // Without arguments the query is empty instead of first=2, so the answer stored above does not
  // match and a second request goes out.
  EXPECT_EQ(helixClient.top_game()->str(), "Just Chatting");
  const auto sent = requests_to("/helix/games/top");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].query, "first=2");
  EXPECT_EQ(sent[1].query, "");
}

TEST_F(GamesTest, TopGameFailsWhenThereIsNone) {
  server.script("GET", "/helix/games/top", {sandbox::Reply::json(R"({"data":[]})")});
  EXPECT_THROW(client().top_game(), std::runtime_error);
}

TEST_F(GamesTest, VideosOfAGameListWithItsId) {
  helix.add_video(sandbox::makeVideo("77", "1"));
  const auto game = client().game({{"id", "33214"}});
  Videos videos = game->videos({{"first", 5}});
  // Walking the listing is what sends the request, so the loop needs no body.
  for (const auto& video : videos)
    (void)video;
  const auto sent = requests_to("/helix/videos");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "game_id=33214&first=5");
}

}  // namespace
}  // namespace velorin::apiclient::helix
