// Twitch's duration texts ("3h2m1s") and time texts ("2020-05-04T12:00:00.5Z").
#include <stdexcept>

#include "common/duration_text.h"
#include "common/time_text.h"
#include "fuzz/fuzz_support.h"

using namespace velorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  try {
    fuzz::require(common::parseDurationText(text) >= 0, "a duration is never negative");
  } catch (const std::invalid_argument&) {
  }
  if (const auto time = common::parseTimeText(text)) {
    // A time that reads is a whole second; reading it again from its cut text agrees.
    fuzz::require(common::parseCutTimeText(common::cutTimeText(text)) == time,
                  "a time text reads the same twice");
  }
  return 0;
}
