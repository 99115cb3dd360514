#include <gtest/gtest.h>

#include "apiclient/helix/helix.h"
#include "apiclient/v5/models/comment.h"
#include "apiclient/v5/v5.h"
#include "support/twitch_fixture.h"

namespace velorin::apiclient::v5 {
namespace {

namespace sandbox = velorin::sandbox;

class CommentUserTest : public velorin::testing::TwitchTest {};

TEST_F(CommentUserTest, LooksTheCommenterUpByIdWithTheClientIdAlone) {
  helix.allow_anonymous(true);
  helix.add_user(sandbox::makeUser("40000001", "someviewer"));
  v5.add_replay(
      "600", {boost::json::array{sandbox::makeComment(1, "KEKW"), sandbox::makeComment(2, "gg")}});
  const Comments comments = V5(CLIENT_ID).comments("600");
  const auto user = comments[0]->user();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->login, "someviewer");
  EXPECT_EQ(comments[1]->user(), nullptr);

  const auto sent = requests_to("/helix/users");
  ASSERT_EQ(sent.size(), 2u) << "no cache: every look-up asks";
  EXPECT_EQ(sent[0].query, "id=40000001");
  EXPECT_EQ(sent[0].headers.find("Client-ID"), CLIENT_ID);
  EXPECT_FALSE(sent[0].headers.contains("Authorization"));
}

}  // namespace
}  // namespace velorin::apiclient::v5
