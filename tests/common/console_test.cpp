/*
 * Checks that a LineSink collects what printLine prints while it exists, from whichever thread.
 * take hands the lines over and empties the sink, and when an inner sink ends, lines go to the
 * outer one again.
 */
#include "common/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace velorin::common {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LineSink, TakesTheLinesPrintedWhileHeldAndNestedSinksHandBack) {
  LineSink outer;
  printLine("one {}", 1);
  {
    LineSink inner;
    printLine("two");
    EXPECT_THAT(inner.take(), ElementsAre("two"));
    EXPECT_THAT(inner.take(), IsEmpty());
  }
  printLine("three");
  EXPECT_THAT(outer.take(), ElementsAre("one 1", "three"));
}

TEST(LineSink, KeepsEveryLineOfSeveralThreadsWhole) {
  LineSink sink;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int n = 0; n < 100; ++n)
        printLine("thread {} line {}", t, n);
    });
  for (auto& thread : threads)
    thread.join();
  const auto lines = sink.take();
  ASSERT_EQ(lines.size(), 400u);
  for (int t = 0; t < 4; ++t) {
    std::vector<std::string> own;
    // Lines of different threads may interleave in any order, but each thread's own lines must
    // keep theirs, so they are picked out by thread before comparing.
    for (const auto& line : lines)
      if (line.starts_with(fmt::format("thread {} ", t))) own.push_back(line);
    ASSERT_EQ(own.size(), 100u);
    for (int n = 0; n < 100; ++n)
      EXPECT_EQ(own[n], fmt::format("thread {} line {}", t, n));
  }
}

}  // namespace
}  // namespace velorin::common
