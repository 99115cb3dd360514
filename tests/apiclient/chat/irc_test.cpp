/*
 * Runs an IRC connection against a fake chat server and compares the lines the server received
 * with the connection's own channel list. The fixture logs in before each test and stops the
 * connection after it. Lines travel over a connection, so a test waits for the last line it
 * expects before it reads them all.
 */
#include "apiclient/chat/irc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_twitch/chat/fake_chat_server.h"
#include "support/wait_until.h"

namespace velorin::apiclient::chat {
namespace {

using ::testing::ElementsAre;
using testing::fake_twitch::chat::FakeChatServer;

// A started connection that has logged in to a fake server.
class IrcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    irc->start();
    // sentLines() cuts two login lines off the front, so they must have arrived before a test
    // calls it.
    ASSERT_TRUE(server.waitForLine("NICK me"));
  }
  void TearDown() override {
    // join() waits for the connection to end, so stop() has to come first. It may be the second
    // stop(), as one test stops the connection itself.
    irc->stop();
    irc->join();
  }

  // The lines received after the login.
  std::vector<std::string> sentLines() const {
    auto lines = server.lines();
    lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
  }

  // Declared before irc, which needs its endpoint when built and is destroyed before it.
  FakeChatServer server;
  const std::shared_ptr<IRC> irc = std::make_shared<IRC>("me", "token", server.endpoint());
};

TEST_F(IrcTest, JoinsAndLeavesChannelsGivenWithOrWithoutHash) {
  irc->join_channel("#a");
  irc->join_channel("b");
  irc->join_channel("##a");
  // Leading hashes are removed, but a channel joined twice is listed twice. Each leave takes out
  // one entry, the first that matches.
  EXPECT_THAT(irc->channels(), ElementsAre("a", "b", "a"));
  irc->leave_channel("a");
  EXPECT_THAT(irc->channels(), ElementsAre("b", "a"));
  irc->leave_channels({"#b", "a"});
  EXPECT_TRUE(irc->channels().empty());
  ASSERT_TRUE(server.waitForLine("PART #b,#a"));
  EXPECT_THAT(sentLines(), ElementsAre("JOIN #a", "JOIN #b", "JOIN #a", "PART #a", "PART #b,#a"));
}

TEST_F(IrcTest, LeavingAChannelNotJoinedFailsAndChangesNothing) {
  irc->join_channel("a");
  irc->join_channel("b");
  EXPECT_THROW(irc->leave_channel("c"), std::invalid_argument);
  // The whole list is checked before anything is sent: a stays joined although only c is unknown.
  // Naming a twice fails too, as it was joined once.
  EXPECT_THROW(irc->leave_channels({"a", "c"}), std::invalid_argument);
  EXPECT_THROW(irc->leave_channels({"a", "a"}), std::invalid_argument);
  EXPECT_THAT(irc->channels(), ElementsAre("a", "b"));
  irc->leave_channels({});
  // An empty list sends nothing. Lines arrive in order, so once MARK is there, a stray PART would
  // be there as well.
  irc->send_raw("MARK");
  ASSERT_TRUE(server.waitForLine("MARK"));
  EXPECT_THAT(sentLines(), ElementsAre("JOIN #a", "JOIN #b", "MARK"));
}

TEST_F(IrcTest, SendsEveryCallAsExactlyOneLine) {
  irc->send_raw("\n\nNICK other");
  // The line breaks inside the message become spaces. Otherwise "two" would reach the server as a
  // command of its own.
  irc->send_message("one\rtwo\n", "##chan");
  ASSERT_TRUE(server.waitForLine("PRIVMSG #chan :one two "));
  EXPECT_THAT(sentLines(), ElementsAre("NICK other", "PRIVMSG #chan :one two "));
}

TEST_F(IrcTest, PublishesRawLinesAndKeepsTheirCr) {
  std::vector<std::string> lines;  // written on the connection thread only
  auto subscription =
      irc->incoming().subscribe([&](const std::string& line) { lines.push_back(line); });
  server.sendBytes("PING :x\r\nplain\n");
  ASSERT_TRUE(server.waitForLine("PONG :x"));
  irc->stop();
  // The vector has no lock, so it is read only after the connection has ended.
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return irc->ended(); }));
  // The welcome line can come before the subscription does.
  if (!lines.empty() && lines.front() == ":tmi.twitch.tv 001 me :Welcome, GLHF!\r")
    lines.erase(lines.begin());
  EXPECT_THAT(lines, ElementsAre("PING :x\r", "plain"));
}

TEST(Irc, NothingCanBeSentBeforeTheConnectionIsOpen) {
  IRC irc("me", "token");
  EXPECT_THROW(irc.send_raw("PING"), std::runtime_error);
  // The failed join must not leave the channel in the list.
  EXPECT_THROW(irc.join_channel("chan"), std::runtime_error);
  EXPECT_TRUE(irc.channels().empty());
}

}  // namespace
}  // namespace velorin::apiclient::chat
