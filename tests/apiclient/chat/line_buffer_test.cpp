/*
 * Checks the buffer that turns chunks of bytes into lines. append() takes chunks cut at any place,
 * and next() hands out finished lines until there are none. A line over the limit is dropped whole
 * and counted once, however many chunks it came in.
 */
#include "apiclient/chat/line_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace velorin::apiclient::chat {
namespace {

// Empties the buffer of finished lines; an unfinished one stays for the next append().
std::vector<std::string> linesOf(LineBuffer& buffer) {
  std::vector<std::string> lines;
  while (auto line = buffer.next())
    lines.emplace_back(*line);
  return lines;
}

TEST(LineBuffer, CutsAtEachLfAcrossChunksAndKeepsCr) {
  LineBuffer buffer(100);
  buffer.append("PING :a\r\nfir");
  EXPECT_EQ(linesOf(buffer), (std::vector<std::string>{"PING :a\r"}));
  buffer.append("st\n\nsecond");
  EXPECT_EQ(linesOf(buffer), (std::vector<std::string>{"first", ""}));
  buffer.append("\n");
  EXPECT_EQ(linesOf(buffer), (std::vector<std::string>{"second"}));
  EXPECT_EQ(buffer.dropped(), 0u);
}

TEST(LineBuffer, DropsLinesLongerThanTheLimitWhole) {
  // The limit is 5 without the LF: "12345" passes and "123456" does not. After an overflow the
  // rest is skipped up to the next LF, so "789" does not turn up as a line.
  const struct {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    std::size_t dropped;
  } cases[] = {
      {{"12345\n"}, {"12345"}, 0},
      {{"123456\nok\n"}, {"ok"}, 1},
      {{"123", "456", "789", "\nok\n"}, {"ok"}, 1},
      {{"1234567890", "1234567890", "12\nok\n"}, {"ok"}, 1},
      {{"123456\n1234567\nok\n"}, {"ok"}, 2},
      {{"12345", "\n"}, {"12345"}, 0},
  };
  for (const auto& test : cases) {
    LineBuffer buffer(5);
    for (const auto& chunk : test.chunks)
      buffer.append(chunk);
    EXPECT_EQ(linesOf(buffer), test.lines);
    EXPECT_EQ(buffer.dropped(), test.dropped);
  }
}

TEST(LineBuffer, EndlessLineKeepsNothing) {
  LineBuffer buffer(8);
  const std::string chunk(4096, 'x');
  for (int i = 0; i < 100; ++i)
    buffer.append(chunk);
  EXPECT_FALSE(buffer.next());
  // The LF only ends the dropped line and gives no empty line before "after".
  buffer.append("\nafter\n");
  EXPECT_EQ(linesOf(buffer), (std::vector<std::string>{"after"}));
  EXPECT_EQ(buffer.dropped(), 1u);
}

}  // namespace
}  // namespace velorin::apiclient::chat
