#include "common/text_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velorin::common {
namespace {

// Every copy keeps its text while later copies fill the piece and open new ones, one of
// them longer than a piece.
TEST(TextArena, CopiesStayInPlaceWhileMoreAreMade) {
  std::vector<std::string> texts;
  for (int i = 0; i < 2000; ++i)
    texts.push_back(std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26)));
  texts.push_back(std::string(TextArena::kPieceSize + 1, 'L'));
  texts.push_back("after the long one");
  TextArena arena;
  std::vector<std::string_view> copies;
  for (const auto& text : texts)
    copies.push_back(arena.copy(text));
  const auto expected = texts;
  for (auto& text : texts)
    text.assign(text.size(), '#');  // the copies are the arena's own
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(copies[i], expected[i]) << i;
}

}  // namespace
}  // namespace velorin::common
