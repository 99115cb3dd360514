#pragma once

#include <cstdint>
#include <string>

namespace velorin::results {

// An offset from the start of a video in the results file's form "{}h{}m{}s": 3725 seconds
// is "1h2m5s". Negative offsets (only ever printed, in the console line of a range that
// starts before its video, never stored) use floor division with non-negative remainders,
// as that line's form asks, so -5 seconds reads "-1h59m55s" and -10 seconds "-1h59m50s".
std::string formatOffset(std::int64_t seconds);

// One results line: "0h12m5s-0h12m40s".
std::string formatRangeLine(std::int64_t startOffset, std::int64_t endOffset);

}  // namespace velorin::results
