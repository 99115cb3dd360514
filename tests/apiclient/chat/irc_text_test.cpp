/*
 * Checks the text helpers between raw bytes and IRC messages. For received lines they trim line
 * ends, repair invalid UTF-8, build the answer to a PING and split a chat line into sender and
 * text; for sent ones they make exactly one wire line. Most tests are tables of input and expected
 * output, with the input printed on failure.
 */
#include "apiclient/chat/irc_text.h"

#include <gtest/gtest.h>

namespace velorin::apiclient::chat {
namespace {

TEST(WithoutLeadingHashes, RemovesEveryLeadingHashOnly) {
  EXPECT_EQ(withoutLeadingHashes("chan"), "chan");
  EXPECT_EQ(withoutLeadingHashes("#chan"), "chan");
  EXPECT_EQ(withoutLeadingHashes("###chan#1"), "chan#1");
  EXPECT_EQ(withoutLeadingHashes("##"), "");
}

TEST(WithoutLineEnds, DropsCrAndLfAtBothEndsOnly) {
  EXPECT_EQ(withoutLineEnds("PING :x\r"), "PING :x");
  // Only CR and LF are trimmed: the spaces at both ends stay, and so does the CR between a and b.
  EXPECT_EQ(withoutLineEnds("\r\n a\rb \n\r"), " a\rb ");
  EXPECT_EQ(withoutLineEnds("\r\r"), "");
}

TEST(ReceivedText, IsTheLineItselfWhenValidElseItsRepairedCopy) {
  // Each invalid byte becomes U+FFFD, the bytes EF BF BD. A character cut after E2 82 therefore
  // gives two of them, one for each byte.
  const struct {
    std::string raw;
    std::string_view text;
    bool repaired;
  } cases[] = {
      {"PING :tmi.twitch.tv\r", "PING :tmi.twitch.tv", false},
      {"\r\n:a PRIVMSG #c :caf\xC3\xA9\r\n", ":a PRIVMSG #c :caf\xC3\xA9", false},
      {":a PRIVMSG #c :x\xFFy\r", ":a PRIVMSG #c :x\xEF\xBF\xBDy", true},
      // Past a long run of ASCII: a character across an eight-byte boundary, a cut one.
      {":viewer!viewer@host PRIVMSG #c :abcdef\xE2\x82\xAC!",
       ":viewer!viewer@host PRIVMSG #c :abcdef\xE2\x82\xAC!", false},
      {":viewer!viewer@host PRIVMSG #c :abcdef\xE2\x82",
       ":viewer!viewer@host PRIVMSG #c :abcdef\xEF\xBF\xBD\xEF\xBF\xBD", true},
      {"\r\r", "", false},
  };
  for (const auto& test : cases) {
    std::string repaired;
    const auto text = receivedText(test.raw, repaired);
    EXPECT_EQ(text, test.text) << test.raw;
    // The result is a view and owns nothing. It points into raw when the text was valid and into
    // repaired when it was not, so the caller must keep both strings alive while using it.
    const auto* within = test.repaired ? &repaired : &test.raw;
    // An empty view may point anywhere, so its address is not checked.
    const bool inside =
        text.empty() || (text.data() >= within->data() &&
                         text.data() + text.size() <= within->data() + within->size());
    EXPECT_TRUE(inside) << test.raw;
  }
}

TEST(ToWireLine, SendsExactlyOneLine) {
  // Leading LFs are dropped, and each later CR or LF becomes one space, so \r\n gives two. In
  // "\r\nx" the CR comes first, so the LF after it is no longer leading and both turn into spaces.
  const struct {
    std::string_view message;
    std::string_view line;
  } cases[] = {
      {"NICK me", "NICK me\n"},
      {"\n\nNICK me", "NICK me\n"},
      {"one\r\ntwo\nthree\r", "one  two three \n"},
      {"\r\nx", "  x\n"},
      {"", "\n"},
  };
  for (const auto& test : cases)
    EXPECT_EQ(toWireLine(test.message), test.line) << test.message;
}

TEST(PongFor, AnswersWithTheSecondWord) {
  // The command is not checked: a PRIVMSG line gets an answer too, so the caller has to pick out
  // the PINGs. Several spaces count as one gap, and without a second word the answer is a bare
  // PONG.
  const struct {
    std::string_view text;
    std::string_view pong;
  } cases[] = {
      {"PING :tmi.twitch.tv", "PONG :tmi.twitch.tv"},
      {"PING  :tmi.twitch.tv extra", "PONG :tmi.twitch.tv"},
      {":a!a@a.tmi.twitch.tv PRIVMSG #c :PING me", "PONG PRIVMSG"},
      {"PING", "PONG"},
      {"PING   ", "PONG"},
  };
  for (const auto& test : cases)
    EXPECT_EQ(pongFor(test.text), test.pong) << test.text;
}

TEST(ParseChatLine, TakesSenderFromPrefixAndTextAfterTheFirstColon) {
  // The sender is what stands before the first '!', less the leading colon. Without a '!' it is
  // the whole line less that colon. Later colons belong to the text, as in "a: b :c".
  const struct {
    std::string_view text;
    std::string_view sender;
    std::string_view chatText;
  } cases[] = {
      {":alice!alice@alice.tmi.twitch.tv PRIVMSG #chan :hello", "alice", "hello"},
      {":alice!alice@alice.tmi.twitch.tv PRIVMSG #chan :a: b :c", "alice", "a: b :c"},
      {":alice!alice@alice.tmi.twitch.tv PRIVMSG #chan :", "alice", ""},
      {":server PRIVMSG #chan :no bang", "server PRIVMSG #chan :no bang", "no bang"},
      {"!x PRIVMSG #chan :t", "", "t"},
  };
  for (const auto& test : cases) {
    const auto line = parseChatLine(test.text);
    ASSERT_TRUE(line) << test.text;
    EXPECT_EQ(line->sender, test.sender);
    EXPECT_EQ(line->text, test.chatText);
  }
}

TEST(ParseChatLine, IgnoresLinesWithoutTheCommandOrWithoutColonAfterIt) {
  EXPECT_FALSE(parseChatLine(":tmi.twitch.tv 001 me :Welcome, GLHF!"));
  EXPECT_FALSE(parseChatLine(":alice!alice@alice.tmi.twitch.tv PRIVMSG #chan"));
  // The colon of the prefix stands before the command and does not start a text.
  EXPECT_FALSE(parseChatLine(":alice PRIVMSG"));
}

}  // namespace
}  // namespace velorin::apiclient::chat
