#include "live/watcher_setup.h"

#include <gtest/gtest.h>

namespace velorin::live {
namespace {

using std::chrono::seconds;

TEST(StreamSecondsTest, CountFromTheStreamsStartAndNeverBeforeIt) {
  LiveStream stream;
  stream.started_ms = 1'000'000'750;  // 1,000,000 s and a part of one
  struct Case {
    std::int64_t start, end;  // seconds since the epoch
    StreamSeconds expected;
  };
  const Case cases[] = {
      {1'000'010, 1'000'027, {10, 27}},  // inside the stream
      {1'000'000, 1'000'000, {0, 0}},    // at its very start
      {999'995, 1'000'012, {0, 12}},     // a burst that opened just before it
      {999'990, 999'998, {0, 0}},        // wholly before it
  };
  for (const auto& c : cases) {
    const common::HighlightRange range{common::LocalTime(seconds(c.start)),
                                       common::LocalTime(seconds(c.end))};
    EXPECT_EQ(streamSeconds(stream, range), c.expected) << c.start << "-" << c.end;
  }
}

}  // namespace
}  // namespace velorin::live
