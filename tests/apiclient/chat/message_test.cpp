#include "apiclient/chat/message.h"

#include <gtest/gtest.h>

#include <vector>

namespace velorin::apiclient::chat {
namespace {

TEST(Message, UserWithoutHelixClientIsNull) {
  const Message message("chan", "alice", "hi");
  EXPECT_EQ(message.user(), nullptr);
}

TEST(Message, UserLooksTheSenderUpOnEveryCall) {
  std::vector<std::string> logins;
  const Message message("chan", "alice", "hi", [&](const std::string& login) {
    logins.push_back(login);
    return std::shared_ptr<const helix::User>();  // Twitch knows no such user
  });
  EXPECT_EQ(message.user(), nullptr);
  EXPECT_EQ(message.user(), nullptr);
  EXPECT_EQ(logins, (std::vector<std::string>{"alice", "alice"}));
}

}  // namespace
}  // namespace velorin::apiclient::chat
