/*
 * Checks that PaddedText keeps the bytes it was given with spare room behind them, whether made in
 * one copy or piece by piece through PaddedTextBuilder. A finished text must not change when its
 * builder is used again, and texts may be released on a thread other than the one that made them.
 */
#include "common/padded_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace velorin::common {
namespace {

// Repeats a to z, so that a lost or shifted block shows up in the comparison.
std::string pattern(std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST(PaddedText, TextsOfEverySizeKeepTheirBytesAndRoomForThePadding) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{95'000}, std::size_t{3'000'000}}) {
    const std::string expected = pattern(size);
    const auto text = PaddedText::copy(expected);
    EXPECT_EQ(text->view(), expected) << size;
    EXPECT_GE(text->capacity(), text->size() + PaddedText::PADDING) << size;
  }
}

TEST(PaddedText, BuilderGrowsForATextOfUnknownLengthAndStartsOverAfterClear) {
  const std::string expected = pattern(300'000);
  PaddedTextBuilder builder;
  builder.append("discarded");
  builder.clear();
  for (std::size_t i = 0; i < expected.size(); i += 1000)
    builder.append(std::string_view(expected).substr(i, 1000));
  const auto text = builder.finish();
  EXPECT_EQ(text->view(), expected);
  // finish() leaves the builder empty and ready for another text, without a call of clear().
  EXPECT_EQ(builder.size(), 0u);
  builder.reserve(10);
  builder.append("next");
  EXPECT_EQ(builder.finish()->view(), "next");
  EXPECT_EQ(text->view(), expected) << "a later text leaves an earlier one alone";
}

// Texts are made on one thread and dropped on another, as replay pages are.
TEST(PaddedText, TextsMadeAndDroppedOnSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<std::shared_ptr<const PaddedText>> kept;
      for (int i = 0; i < 400; ++i) {
        // Sizes run from 0 to 6000 bytes on thread 0 and from 3000 to 9000 on thread 3.
        kept.push_back(PaddedText::copy(pattern(static_cast<std::size_t>(1000 * (t + i % 7)))));
        if (kept.size() > 20) kept.erase(kept.begin());
      }
      // The move hands over the whole vector, so the last texts are released by clear() on the
      // dropper thread.
      std::thread dropper([texts = std::move(kept)]() mutable {
        for (const auto& text : texts)
          EXPECT_EQ(text->view(), pattern(text->size()));
        texts.clear();
      });
      dropper.join();
    });
  }
  for (auto& thread : threads)
    thread.join();
}

}  // namespace
}  // namespace velorin::common
