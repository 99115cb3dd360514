/*
 * Checks how a chat message finds its sender's Helix user. A Message may carry a lookup function,
 * which usersOf() makes from a Helix client; user() calls it with the sender's login and returns
 * null when there is no lookup or no such user.
 */
#include "apiclient/chat/message.h"

#include <gtest/gtest.h>

#include <vector>

#include "apiclient/helix/helix.h"
#include "support/twitch_fixture.h"

namespace velorin::apiclient::chat {
namespace {

TEST(Message, UserWithoutHelixClientIsNull) {
  const Message message("chan", "alice", "hi");
  EXPECT_EQ(message.user(), nullptr);
}

TEST(Message, UserLooksTheSenderUpOnEveryCall) {
  std::vector<std::string> logins;
  // The lookup records its calls. Two entries show that an answer is not remembered, not even a
  // null one.
  const Message message("chan", "alice", "hi", [&](const std::string& login) {
    logins.push_back(login);
    return std::shared_ptr<const helix::User>();  // Twitch knows no such user
  });
  EXPECT_EQ(message.user(), nullptr);
  EXPECT_EQ(message.user(), nullptr);
  EXPECT_EQ(logins, (std::vector<std::string>{"alice", "alice"}));
}

using MessageThroughHelix = velorin::testing::TwitchTest;

TEST_F(MessageThroughHelix, UserIsTheSendersHelixUserOrNullWhenUnknown) {
  helix.add_user(sandbox::makeUser("7", "alice"));
  const auto users = usersOf(std::make_shared<const helix::Helix>(client()));

  const auto alice = Message("chan", "alice", "hi", users).user();
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->login, "alice");
  EXPECT_EQ(Message("chan", "nobody", "hi", users).user(), nullptr);
}

TEST(Message, NullHelixFacadeGivesNoLookup) {
  // The result tests false, so no lookup is made that would later use a null client.
  EXPECT_FALSE(usersOf(nullptr));
}

}  // namespace
}  // namespace velorin::apiclient::chat
