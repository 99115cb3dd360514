/*
 * Runs Chat against a fake server and checks both directions: the lines the chat sends for login,
 * join, keep-alives and messages, and the messages it hands to its subscribers. Delivery happens
 * on the connection's own thread, so the tests first wait for an Inbox to fill, for a line to
 * reach the server or for the connection to end, and then check the outcome. Refused logins,
 * failed connections, unusable lines and destruction during a delivery are covered as well.
 */
#include "apiclient/chat/chat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "fake_twitch/chat/fake_chat_server.h"
#include "support/console_capture.h"
#include "support/wait_until.h"

namespace velorin::apiclient::chat {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::fake_twitch::chat::FakeChatServer;

// Collects the messages a chat hands to one subscriber.
class Inbox {
 public:
  explicit Inbox(Chat& chat)
      : _subscription(chat.subscribe([this](const Message& message) {
          {
            const std::lock_guard lock(_mutex);
            _messages.push_back(message);
          }
          // Notifies after the lock is released, so the woken waiter does not run straight into a
          // held mutex.
          _changed.notify_all();
        })) {}

  // Waits until `count` messages have arrived, then returns all received so far.
  std::vector<Message> waitFor(std::size_t count) {
    std::unique_lock lock(_mutex);
    // On timeout this gives up without an error and fewer than `count` messages may be returned,
    // so callers check the size or the whole list before indexing.
    _changed.wait_for(lock, FakeChatServer::WAIT_LIMIT, [&] { return _messages.size() >= count; });
    return _messages;
  }

  std::vector<Message> messages() {
    const std::lock_guard lock(_mutex);
    return _messages;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<Message> _messages;
  // Declared last, so it is built after the mutex, condition and list that its handler uses, and
  // destroyed before them.
  Subject<Message>::Subscription _subscription;
};

std::vector<std::string> texts(const std::vector<Message>& messages) {
  std::vector<std::string> texts;
  for (const auto& message : messages)
    texts.push_back(message.text());
  return texts;
}

// A chat that has joined "#chan" on a fake server, with one subscriber.
class JoinedChat : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on the join
  // having happened.
  void SetUp() override { ASSERT_TRUE(server.waitForLine("JOIN #chan")); }

  // The order of these members matters: the chat needs the server's endpoint, and on destruction
  // the inbox gives up its subscription while the chat still exists.
  FakeChatServer server;
  Chat chat{"chan", "me", "token", {}, server.endpoint()};
  Inbox inbox{chat};
};

TEST(Chat, LogsInJoinsAfterTheFirstLineAndDeliversMessages) {
  // However many # marks lead the name, the chat holds it without them and sends exactly one:
  // "###chan" is kept as "chan" and joined as "#chan".
  for (const std::string_view channel : {"chan", "#chan", "###chan"}) {
    FakeChatServer server;
    Chat chat(channel, "me", "token", {}, server.endpoint());
    Inbox inbox(chat);
    ASSERT_TRUE(server.waitForLine("JOIN #chan")) << channel;
    EXPECT_THAT(server.lines(), ElementsAre("PASS oauth:token", "NICK me", "JOIN #chan"));
    EXPECT_EQ(chat.channel(), "chan");
    EXPECT_TRUE(chat.joined());
    server.sendChat("alice", "chan", "hello there");
    const auto messages = inbox.waitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].channel(), "chan");
    EXPECT_EQ(messages[0].sender(), "alice");
    EXPECT_EQ(messages[0].text(), "hello there");
    EXPECT_EQ(messages[0].chat(), &chat);
    EXPECT_EQ(messages[0].user(), nullptr);  // no Helix client
  }
}

TEST(Chat, PassLineCarriesTheTokenBehindOneOauthMarker) {
  const struct {
    std::string_view token;
    std::string_view pass;
  } cases[] = {
      {"abc123", "PASS oauth:abc123"},
      {"oauth:abc123", "PASS oauth:abc123"},
      {"oauth:oauth:abc", "PASS oauth:oauth:abc"},
      {"oauthabc", "PASS oauth:oauthabc"},
  };
  // At most one leading "oauth:" is absorbed, so "oauth:oauth:abc" still shows two on the wire.
  // "oauthabc" has no colon after the letters and is taken as a plain token.
  for (const auto& test : cases) {
    FakeChatServer server;
    Chat chat("chan", "me", test.token, {}, server.endpoint());
    // PASS goes out before NICK, so once NICK has arrived the first line is there to read.
    ASSERT_TRUE(server.waitForLine("NICK me"));
    EXPECT_EQ(server.lines().front(), test.pass);
  }
}

TEST_F(JoinedChat, ChatTextKeepsItsColonsAndPingInsideIsAnsweredAndDelivered) {
  server.sendChat("alice", "chan", "time: 12:30 :)");
  server.sendChat("bob", "chan", "PING me");
  EXPECT_THAT(texts(inbox.waitFor(2)), ElementsAre("time: 12:30 :)", "PING me"));
  // The answer repeats the second word of the received line. Here that is PRIVMSG, as the sender's
  // prefix comes first; in a keep-alive it is the server's name.
  EXPECT_TRUE(server.waitForLine("PONG PRIVMSG"));
}

TEST_F(JoinedChat, KeepAliveIsAnsweredWithTheServersName) {
  server.sendPing();
  EXPECT_TRUE(server.waitForLine("PONG :tmi.twitch.tv"));
}

TEST(Chat, SendBeforeTheFirstLineWaitsForTheJoin) {
  FakeChatServer server;
  // Without a greeting the chat gets no first line, which is what triggers its JOIN, so the send
  // below has to block.
  server.setGreeting({});
  Chat chat("#chan", "me", "token", {}, server.endpoint());
  ASSERT_TRUE(server.waitForLine("NICK me"));
  auto sent = std::async(std::launch::async, [&] { chat.send("first!"); });
  // A send that had returned or thrown would have made the future ready, so the timeout shows it
  // is still waiting.
  EXPECT_EQ(sent.wait_for(50ms), std::future_status::timeout);
  server.sendLine(":tmi.twitch.tv 001 me :Welcome, GLHF!");
  // Rethrows here anything that send threw on its own thread.
  sent.get();
  ASSERT_TRUE(server.waitForLine("PRIVMSG #chan :first!"));
  EXPECT_THAT(server.lines(),
              ElementsAre("PASS oauth:token", "NICK me", "JOIN #chan", "PRIVMSG #chan :first!"));
}

TEST(Chat, LineBreakInsideAMessageGoesOutAsBlanks) {
  FakeChatServer server;
  Chat chat("chan", "me", "token", {}, server.endpoint());
  // Each CR and each LF becomes a blank of its own, so "\r\n" gives two and "\n" one. Left in, a
  // break would end the IRC line and the rest would be read as a new command.
  chat.send("one\r\ntwo\nthree");
  EXPECT_TRUE(server.waitForLine("PRIVMSG #chan :one  two three"));
}

TEST(Chat, RefusedLoginIsReportedAsCriticalAndNothingFollows) {
  FakeChatServer server;
  // Whatever the server sends after the refusal is never looked at.
  server.setGreeting({std::string(FakeChatServer::LOGIN_FAILED),
                      ":alice!alice@alice.tmi.twitch.tv PRIVMSG #chan :sneaky", "PING :late"});
  // Capturing starts before the chat is built, because the connection thread may print the refusal
  // at any moment after that.
  velorin::testing::ConsoleCapture printed;
  auto chat = std::make_unique<Chat>("chan", "me", "token", UserLookup{}, server.endpoint());
  Inbox inbox(*chat);
  const auto irc = chat->irc();
  const bool ended = velorin::testing::waitUntil([&] { return irc->ended(); });
  const auto output = printed.text();
  ASSERT_TRUE(ended);
  EXPECT_THAT(output, HasSubstr("CRITICAL: IRC authentication error: " +
                                std::string(FakeChatServer::LOGIN_FAILED) + "\n"));
  // No join can come any more, so send has to throw instead of waiting for one.
  EXPECT_THROW(chat->send("hi"), std::runtime_error);
  EXPECT_FALSE(chat->joined());
  EXPECT_TRUE(inbox.messages().empty());
  // The list is exact: no JOIN was sent, and the late PING got no answer.
  EXPECT_THAT(server.lines(), ElementsAre("PASS oauth:token", "NICK me"));
}

TEST(Chat, SendFailsAtOnceWhenTheConnectionCannotBeMade) {
  FakeChatServer server;
  auto untrusted = server.endpoint();
  // Without this CA file the server's certificate has no known issuer, so the connection must fail
  // although the server is listening.
  untrusted.ca_file.clear();
  auto closed = server.endpoint();
  {
    // This server is destroyed at the end of the block, which leaves a port number that nothing
    // should be listening on.
    FakeChatServer gone;
    closed.port = gone.port();
  }
  for (const auto& endpoint : {untrusted, closed}) {
    velorin::testing::ConsoleCapture printed;
    Chat chat("chan", "me", "token", {}, endpoint);
    const bool ended = velorin::testing::waitUntil([&] { return chat.irc()->ended(); });
    const auto output = printed.text();
    ASSERT_TRUE(ended);
    EXPECT_THAT(output, HasSubstr("IRC connection to 127.0.0.1:" + std::to_string(endpoint.port) +
                                  " failed: "));
    EXPECT_THROW(chat.send("hi"), std::runtime_error);
  }
}

TEST_F(JoinedChat, ReaderGoesOnAfterLinesItCannotUse) {
  // Neither FF nor FE can occur in UTF-8, so each is replaced by U+FFFD, encoded as EF BF BD, and
  // the text around them is kept.
  server.sendChat("alice", "chan", "bad \xFF\xFE bytes");
  // None of the next three lines yields a message, so bob's must be the second to arrive. The bare
  // PING is still answered, by a PONG with no name.
  server.sendLine("PING");
  server.sendLine(":alice!alice@alice.tmi.twitch.tv PRIVMSG #chan");
  // One byte over the limit loses this line only; reading picks up again at the start of the next.
  server.sendLine(std::string(IRC::MAX_LINE_LENGTH + 1, 'x'));
  server.sendChat("bob", "chan", "still here");
  EXPECT_THAT(texts(inbox.waitFor(2)),
              ElementsAre("bad \xEF\xBF\xBD\xEF\xBF\xBD bytes", "still here"));
  EXPECT_TRUE(server.waitForLine("PONG"));
}

TEST_F(JoinedChat, LineOfTheLongestLengthIsRead) {
  // Has to match what sendChat puts before the text byte for byte, or the line no longer has
  // exactly the longest length.
  const std::string prefix = ":alice!alice@alice.tmi.twitch.tv PRIVMSG #chan :";
  // The CR counts, as it comes before the LF.
  const std::string text(IRC::MAX_LINE_LENGTH - prefix.size() - 1, 'a');
  server.sendChat("alice", "chan", text);
  const auto messages = inbox.waitFor(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text(), text);
}

TEST_F(JoinedChat, FailingSubscriberDoesNotStopTheOthers) {
  // Throws on both messages and subscribes between inbox and later, so later sees them only if
  // each handler's exception is contained on its own.
  auto failing = chat.subscribe([](const Message&) { throw std::runtime_error("subscriber bug"); });
  Inbox later(chat);
  server.sendChat("alice", "chan", "one");
  server.sendChat("alice", "chan", "two");
  EXPECT_THAT(texts(later.waitFor(2)), ElementsAre("one", "two"));
  // Read without waiting, which relies on inbox being served before later because it subscribed
  // first.
  EXPECT_THAT(texts(inbox.messages()), ElementsAre("one", "two"));
}

TEST(Chat, DestroyingTheChatEndsItsConnectionAtOnce) {
  FakeChatServer server;
  auto chat = std::make_unique<Chat>("chan", "me", "token", UserLookup{}, server.endpoint());
  ASSERT_TRUE(server.waitForLine("JOIN #chan"));
  // This handle keeps the connection object reachable after the chat is gone, so its end can still
  // be observed.
  const auto irc = chat->irc();
  chat.reset();
  EXPECT_TRUE(velorin::testing::waitUntil([&] { return irc->ended(); }));
  EXPECT_TRUE(server.waitForDisconnects(1));
}

TEST(Chat, NothingIsDeliveredOnceDestructionHasBegun) {
  FakeChatServer server;
  auto chat = std::make_unique<Chat>("chan", "me", "token", UserLookup{}, server.endpoint());
  // `entered` tells the test that the handler is inside the first delivery, and `release` holds it
  // there, so destruction is sure to begin in the middle of one.
  std::promise<void> entered;
  std::promise<void> release;
  auto releaseFuture = release.get_future();
  std::vector<std::string> received;  // written on the connection thread only
  auto subscription = chat->subscribe([&](const Message& message) {
    received.push_back(message.text());
    // Only the first delivery signals, as a second set_value would throw. A second message would
    // then show up in the final comparison.
    if (received.size() == 1) {
      entered.set_value();
      releaseFuture.wait();
    }
  });
  ASSERT_TRUE(server.waitForLine("JOIN #chan"));
  const auto irc = chat->irc();
  // Both lines arrive together: the second is already read when destruction begins.
  server.sendBytes(
      ":a!a@a.tmi.twitch.tv PRIVMSG #chan :first\r\n:b!b@b.tmi.twitch.tv PRIVMSG #chan "
      ":second\r\n");
  entered.get_future().wait();
  auto destroyed = std::async(std::launch::async, [&] { chat.reset(); });
  // An inactive connection shows that destruction has begun. Releasing the handler before this
  // point could let the second message through.
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return !irc->active(); }));
  // Destruction waits for the delivery in progress.
  EXPECT_EQ(destroyed.wait_for(20ms), std::future_status::timeout);
  release.set_value();
  destroyed.get();
  // Once the connection has ended no handler runs any more, so `received` can be read without a
  // lock.
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return irc->ended(); }));
  EXPECT_EQ(received, std::vector<std::string>{"first"});
}

TEST(Chat, SubscriberMayDestroyTheChatFromItsHandler) {
  FakeChatServer server;
  auto chat = std::make_unique<Chat>("chan", "me", "token", UserLookup{}, server.endpoint());
  const auto irc = chat->irc();
  int received = 0;  // written on the connection thread only
  auto subscription = chat->subscribe([&](const Message&) {
    ++received;
    // Runs on the connection thread, inside the delivery itself. A destructor that waited here for
    // the delivery in progress would be waiting for its own caller and never return.
    chat.reset();
  });
  ASSERT_TRUE(server.waitForLine("JOIN #chan"));
  // Both messages go out in one piece, so the second may already have been read when the first
  // handler destroys the chat, and it must still be dropped.
  server.sendBytes(
      ":a!a@a.tmi.twitch.tv PRIVMSG #chan :one\r\n:a!a@a.tmi.twitch.tv PRIVMSG #chan :two\r\n");
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return irc->ended(); }));
  EXPECT_EQ(received, 1);
}

TEST_F(JoinedChat, SendAfterTheServerClosedTheConnectionFails) {
  server.closeConnections();
  // Waits until the chat itself has noticed the close, since a send made earlier might still be
  // written without an error.
  ASSERT_TRUE(velorin::testing::waitUntil([&] { return chat.irc()->ended(); }));
  EXPECT_THROW(chat.send("anyone?"), std::runtime_error);
}

}  // namespace
}  // namespace velorin::apiclient::chat
