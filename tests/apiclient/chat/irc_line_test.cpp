/*
 * Checks the way from raw IRC text to a chat message. Tag values are unescaped, parseIrcLine()
 * splits a line into tags, nick, command, params and trailing text, and liveMessageOf() builds a
 * message from a PRIVMSG line. Both return something that tests false when the input is unusable,
 * so a result is asserted before its fields are read.
 */
#include "apiclient/chat/irc_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apiclient/chat/live_chat.h"

namespace velorin::apiclient::chat {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(IrcLineTest, UnescapesTagValues) {
  // An escape is read from left to right as a pair. In \\s the first two characters give one
  // backslash and the s stays plain, where replacing \s on its own would wrongly give a space. An
  // unknown escape such as \x keeps its letter, and a lone backslash at the end is dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(a\sb)", "a b"}, {R"(a\:b)", "a;b"}, {R"(a\\b)", R"(a\b)"}, {R"(a\rb\n)", "a\rb\n"},
      {R"(end\)", "end"}, {R"(\x)", "x"},     {R"(\\s)", R"(\s)"},   {"", ""},
  };
  for (const auto& [escaped, plain] : cases)
    EXPECT_EQ(unescapeTagValue(escaped), plain) << escaped;
}

TEST(IrcLineTest, ReadsTagsInAnyOrderWithEmptyValues) {
  const MessageTags tags("b=2;a=;flag;c=x\\sy;;a=again");
  EXPECT_THAT(tags.entries(), ElementsAre(Pair("b", "2"), Pair("a", ""), Pair("flag", ""),
                                          Pair("c", "x y"), Pair("a", "again")));
  // The key a occurs twice and the first one wins, so the answer is the empty value and not
  // "again". An empty value still counts as present, unlike the missing key below.
  EXPECT_EQ(tags.get("a"), "");
  EXPECT_EQ(tags.value("c"), "x y");
  EXPECT_FALSE(tags.get("missing"));
}

TEST(IrcLineTest, TakesATaggedChatLineApart) {
  const auto line = parseIrcLine(
      "@badge-info=;display-name=abc;emotes=25:0-4,12-16/1902:6-10;id=eb24;room-id=7139;"
      "tmi-sent-ts=1642786203573;user-id=7140 :abc!abc@abc.tmi.twitch.tv PRIVMSG #xyz :Kappa "
      "Keepo Kappa: yes");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->nick, "abc");
  EXPECT_EQ(line->command, "PRIVMSG");
  EXPECT_THAT(line->params, ElementsAre("#xyz"));
  EXPECT_EQ(line->trailing, "Kappa Keepo Kappa: yes");

  const auto message = liveMessageOf(*line);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->channel, "xyz");
  EXPECT_EQ(message->id, "eb24");
  EXPECT_EQ(message->sent_ms, 1642786203573);
  EXPECT_EQ(message->display_name, "abc");
  EXPECT_EQ(message->user_id, "7140");
  EXPECT_EQ(message->room_id, "7139");
  // Spans are ordered by position and not by emote: 25 at 0-4, 1902 at 6-10, then 25 again at
  // 12-16. Both ends are inclusive, so the five letters of Kappa are 0-4.
  ASSERT_EQ(message->emotes.size(), 3u);
  EXPECT_EQ(message->emotes[1].id, "1902");
  EXPECT_EQ(message->emotes[1].first, 6u);
  EXPECT_EQ(message->emotes[2].last, 16u);
}

TEST(IrcLineTest, LinesWithoutTagsOrPrefix) {
  const auto ping = parseIrcLine("PING :tmi.twitch.tv");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->command, "PING");
  EXPECT_EQ(ping->trailing, "tmi.twitch.tv");
  const auto numeric = parseIrcLine(":tmi.twitch.tv 001 justinfan1 :Welcome");
  ASSERT_TRUE(numeric);
  // A prefix without '!' is taken whole as the nick.
  EXPECT_EQ(numeric->nick, "tmi.twitch.tv");
  EXPECT_EQ(numeric->command, "001");
  EXPECT_FALSE(parseIrcLine(""));
  EXPECT_FALSE(parseIrcLine("@a=b"));
  EXPECT_FALSE(parseIrcLine(":prefix"));
}

TEST(IrcLineTest, ActionsLoseTheirFramingAndOtherCommandsAreNoMessages) {
  // The literal is split after \x01 because A and C are hex digits, which the escape would
  // otherwise swallow.
  const auto action =
      liveMessageOf(*parseIrcLine(":a!a@a PRIVMSG #c :\x01"
                                  "ACTION waves\x01"));
  ASSERT_TRUE(action);
  EXPECT_TRUE(action->action);
  EXPECT_EQ(action->text, "waves");
  EXPECT_FALSE(action->sent_ms);
  EXPECT_FALSE(liveMessageOf(*parseIrcLine(":a!a@a PRIVMSG #c")));
  EXPECT_FALSE(liveMessageOf(*parseIrcLine("@msg-id=sub :tmi USERNOTICE #c :hi")));
}

TEST(IrcLineTest, EmotesTagSkipsWhatDoesNotRead) {
  // Dropped are x-3 (no number), 5-4 (ends before it starts), the part without an id, and 4, which
  // has no range. What is left is sorted by start: 0-2, 4-6, 9-10.
  const auto spans = parseEmotesTag("1:9-10,0-2/2:x-3,5-4,4-6/:1-2/3:1-1/4");
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].id, "1");
  EXPECT_EQ(spans[0].first, 0u);
  EXPECT_EQ(spans[1].id, "2");  // 4-6; 3's 1-1 overlaps 0-2
  EXPECT_EQ(spans[2].first, 9u);
  EXPECT_TRUE(parseEmotesTag("").empty());
}

}  // namespace
}  // namespace velorin::apiclient::chat
