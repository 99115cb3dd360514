/*
 * Runs LiveChat against a sandbox chat service and checks login, joins, message delivery,
 * reconnects and the handling of bad input. The chat reports to a Recorder, which stores messages,
 * connects and disconnect reasons under a mutex and wakes the waiting test. The server side has
 * waits of its own for joins and lines. Tests wait for such a sign before they go on, so they do
 * not depend on fixed sleeps.
 */
#include "apiclient/chat/live_chat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "sandbox/chat_service.h"

namespace velorin::apiclient::chat {
namespace {

using namespace std::chrono_literals;
using sandbox::ChatService;

// Only an upper bound: a wait returns as soon as its condition holds, so the long limit costs time
// just when a test fails.
constexpr auto WAIT_LIMIT = 20s;

// Keeps what the chat tells, for the test thread to wait on.
class Recorder : public LiveChatListener {
 public:
  void onMessage(LiveMessage message) override {
    change([&] { _messages.push_back(std::move(message)); });
  }
  void onConnected() override {
    change([&] { ++_connected; });
  }
  void onDisconnected(const std::string& reason) override {
    change([&] { _reasons.push_back(reason); });
  }

  bool waitForMessages(std::size_t count) {
    std::unique_lock lock(_mutex);
    // The condition is checked before sleeping and after each wake-up, so messages that came
    // before the call count too.
    return _changed.wait_for(lock, WAIT_LIMIT, [&] { return _messages.size() >= count; });
  }
  bool waitForConnections(int count) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, WAIT_LIMIT, [&] { return _connected >= count; });
  }
  // Returns a copy, which the test can read without the lock while more messages come in.
  std::vector<LiveMessage> messages() {
    const std::lock_guard lock(_mutex);
    return _messages;
  }
  std::vector<std::string> reasons() {
    const std::lock_guard lock(_mutex);
    return _reasons;
  }

 private:
  // Applies a change under the lock and notifies after releasing it, so that a woken waiter can
  // take the mutex at once.
  template <typename Change>
  void change(Change apply) {
    {
      const std::lock_guard lock(_mutex);
      apply();
    }
    _changed.notify_all();
  }

  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<LiveMessage> _messages;
  std::vector<std::string> _reasons;
  int _connected = 0;
};

// The number goes into nearly every field, so a message can be told apart by any of them: 2 gives
// "viewer2", "id-2", "hello 2" and a time ending in 2. The values are set by position and must
// follow the field order of ChatLine.
sandbox::ChatLine chatLine(std::string channel, int number) {
  const auto n = std::to_string(number);
  return {channel,   "100",     "viewer" + n,           "Viewer" + n,
          "200" + n, "id-" + n, 1700000000000 + number, "hello " + n,
          ""};
}

class LiveChatTest : public ::testing::Test {
 protected:
  LiveChat::Pauses fastPauses() { return {10ms, 40ms}; }

  // Server and recorder belong to the fixture and the chat is a local of each test. The chat is
  // therefore destroyed first and its listener outlives it.
  ChatService server;
  Recorder recorder;
};

TEST_F(LiveChatTest, LogsInAnonymouslyWithTagsAndJoinsEveryChannelOnOneConnection) {
  LiveChat chat(server.endpoint(), recorder, {}, fastPauses());
  // Channels given before start() go out together in one JOIN line after the login.
  chat.join("#Alpha");
  chat.join("beta");
  chat.start();
  ASSERT_TRUE(server.waitForJoins("alpha"));
  ASSERT_TRUE(server.waitForJoins("beta"));
  // Joined only after the first JOIN has reached the server, so it must get a line of its own on
  // the same connection.
  chat.join("gamma");
  ASSERT_TRUE(server.waitForJoins("gamma"));
  const auto lines = server.lines();
  // Has to be an ASSERT, since the indexes below would otherwise run past the end.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "CAP REQ :twitch.tv/tags");
  EXPECT_THAT(lines[1], ::testing::MatchesRegex("NICK justinfan[0-9]+"));
  EXPECT_EQ(lines[2], "JOIN #alpha,#beta");
  EXPECT_EQ(lines[3], "JOIN #gamma");
  EXPECT_EQ(server.connections(), 1);

  server.sendToChannel("beta", sandbox::privmsgLine(chatLine("beta", 1)));
  server.sendToChannel("gamma", sandbox::privmsgLine(chatLine("gamma", 2)));
  ASSERT_TRUE(recorder.waitForMessages(2));
  const auto messages = recorder.messages();
  EXPECT_EQ(messages[0].channel, "beta");
  EXPECT_EQ(messages[0].display_name, "Viewer1");
  EXPECT_EQ(messages[0].sent_ms, 1700000000001);
  EXPECT_EQ(messages[1].text, "hello 2");
}

TEST_F(LiveChatTest, JoinsAreSpreadToTheJoinRate) {
  // The last argument allows 3 channels per 200 ms, so seven names make three JOIN lines of 3, 3
  // and 1. The test checks the grouping and order, not the time between them.
  LiveChat chat(server.endpoint(), recorder, {}, fastPauses(), {3, 200ms});
  const std::vector<std::string> names{"a1", "a2", "a3", "a4", "a5", "a6", "a7"};
  for (const auto& name : names)
    chat.join(name);
  chat.start();
  for (const auto& name : names)
    ASSERT_TRUE(server.waitForJoins(name)) << name;
  std::vector<std::string> joins;
  for (const auto& line : server.lines())
    if (line.starts_with("JOIN ")) joins.push_back(line);
  EXPECT_EQ(joins, (std::vector<std::string>{"JOIN #a1,#a2,#a3", "JOIN #a4,#a5,#a6", "JOIN #a7"}));
}

TEST_F(LiveChatTest, TagValuesArriveUnescaped) {
  LiveChat chat(server.endpoint(), recorder, {}, fastPauses());
  chat.join("alpha");
  chat.start();
  ASSERT_TRUE(server.waitForJoins("alpha"));
  auto line = chatLine("alpha", 1);
  // A space, a semicolon and a backslash each need an escape inside a tag, so this name tests the
  // way there and back.
  line.display_name = "a b;c\\d";
  line.emotes = "25:0-4";
  // The text is no tag value: its \s must arrive as two characters and not as a space.
  line.text = "Kappa ; \\s";
  server.sendToChannel("alpha", sandbox::privmsgLine(line));
  ASSERT_TRUE(recorder.waitForMessages(1));
  const auto message = recorder.messages().front();
  EXPECT_EQ(message.display_name, "a b;c\\d");
  EXPECT_EQ(message.text, "Kappa ; \\s");
  ASSERT_EQ(message.emotes.size(), 1u);
  EXPECT_EQ(message.emotes[0].id, "25");
}

TEST_F(LiveChatTest, AnswersPingsAndReconnectsWhenTheServerAsksOrTheConnectionDrops) {
  LiveChat chat(server.endpoint(), recorder, {}, fastPauses());
  chat.join("alpha");
  chat.start();
  ASSERT_TRUE(server.waitForJoins("alpha"));
  server.sendLine("PING :tmi.twitch.tv");
  ASSERT_TRUE(server.waitForLines([](const auto& lines) {
    return std::find(lines.begin(), lines.end(), "PONG :tmi.twitch.tv") != lines.end();
  }));

  server.sendLine(":tmi.twitch.tv RECONNECT");
  // The server counts joins over all connections, so the second one proves that the chat came back
  // and joined again by itself.
  ASSERT_TRUE(server.waitForJoins("alpha", 2));
  // A drop in the middle of a line: the cut line is lost, the chat comes back.
  server.sendBytes(sandbox::privmsgLine(chatLine("alpha", 1)).substr(0, 40));
  server.closeConnections();
  ASSERT_TRUE(server.waitForJoins("alpha", 3));
  // One connect at the start, one after RECONNECT and one after the drop.
  ASSERT_TRUE(recorder.waitForConnections(3));
  server.sendToChannel("alpha", sandbox::privmsgLine(chatLine("alpha", 2)));
  ASSERT_TRUE(recorder.waitForMessages(1));
  EXPECT_EQ(recorder.messages().front().id, "id-2");
  // Message 1 was cut off before message 2 was sent, so a single message shows that the broken
  // piece was not delivered.
  EXPECT_EQ(recorder.messages().size(), 1u);
  const auto reasons = recorder.reasons();
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0], "the server asked to reconnect");
  EXPECT_EQ(reasons[1], "the server closed the connection");
  EXPECT_EQ(server.connections(), 3);
}

TEST_F(LiveChatTest, ASilentServerCountsAsGone) {
  auto endpoint = server.endpoint();
  endpoint.ping_limit = 200ms;
  LiveChat chat(endpoint, recorder, {}, fastPauses());
  chat.join("alpha");
  chat.start();
  // No PING comes within the 200 ms, so the chat gives the connection up. The second join can only
  // come from a new one.
  ASSERT_TRUE(server.waitForJoins("alpha", 2));
  EXPECT_EQ(recorder.reasons().front(), "no PING for 1 s");
}

TEST_F(LiveChatTest, TenThousandMessagesInOneBurstAllArriveInOrder) {
  LiveChat chat(server.endpoint(), recorder, {}, fastPauses());
  chat.join("alpha");
  chat.start();
  ASSERT_TRUE(server.waitForJoins("alpha"));
  constexpr int COUNT = 10000;
  std::string burst;
  for (int i = 0; i < COUNT; ++i)
    burst += sandbox::privmsgLine(chatLine("alpha", i)) + "\r\n";
  // Sent as one block, so the receiver may get it cut at any place, also within a line.
  server.sendBytes(std::move(burst));
  ASSERT_TRUE(recorder.waitForMessages(COUNT));
  const auto messages = recorder.messages();
  // ASSERT stops at the first message out of place instead of reporting thousands that follow from
  // it.
  for (int i = 0; i < COUNT; ++i)
    ASSERT_EQ(messages[i].id, "id-" + std::to_string(i));
}

TEST_F(LiveChatTest, MalformedAndOversizedLinesAreSkipped) {
  LiveChat chat(server.endpoint(), recorder, {}, fastPauses());
  chat.join("alpha");
  chat.start();
  ASSERT_TRUE(server.waitForJoins("alpha"));
  // All but one of these give no message. The line with unreadable emotes and time still does,
  // because bad tag values are left out without losing the text. The last is longer than
  // MAX_LINE_LENGTH through its tag alone.
  const std::vector<std::string> junk = {
      "",
      "@",
      "@;;= :",
      ":only-a-prefix",
      "PRIVMSG",
      ":a!a@a PRIVMSG #alpha",
      "@emotes=x:y-z;tmi-sent-ts=soon :a!a@a PRIVMSG #alpha :broken tags",
      "\xff\xfe :a!a@a PRIVMSG #alpha :\xc3",
      "@a=" + std::string(IRC::MAX_LINE_LENGTH, 'x') + " :a!a@a PRIVMSG #alpha :too long",
  };
  for (const auto& line : junk)
    server.sendLine(line);
  // A good line sent last marks the end of the junk: once it has arrived, whatever came before it
  // has been handled.
  server.sendToChannel("alpha", sandbox::privmsgLine(chatLine("alpha", 7)));
  ASSERT_TRUE(recorder.waitForMessages(2));
  const auto messages = recorder.messages();
  EXPECT_EQ(messages[0].text, "broken tags");
  EXPECT_FALSE(messages[0].sent_ms);
  EXPECT_TRUE(messages[0].emotes.empty());
  EXPECT_EQ(messages[1].id, "id-7");
  EXPECT_EQ(messages.size(), 2u);
  // Still the first connection: bad lines must not cause a reconnect.
  EXPECT_EQ(server.connections(), 1);
}

TEST(LiveChatAddressTest, PlainTcpOnlyToLoopback) {
  EXPECT_TRUE(isLoopback("127.0.0.1"));
  // The whole 127 block is loopback, not just its first address.
  EXPECT_TRUE(isLoopback("127.3.2.1"));
  EXPECT_TRUE(isLoopback("::1"));
  EXPECT_TRUE(isLoopback("localhost"));
  EXPECT_FALSE(isLoopback("192.168.1.2"));
  EXPECT_FALSE(isLoopback("irc.chat.twitch.tv"));

  ChatServer remote;
  remote.address = "192.0.2.1";
  remote.tls = false;
  IRC irc("justinfan1", "", remote);
  // With TLS off, connect() must throw for an address that is not loopback.
  EXPECT_THROW(irc.connect(), std::runtime_error);
}

}  // namespace
}  // namespace velorin::apiclient::chat
