// A results file as the pages read it back. Properties: the answer is valid JSON in valid
// UTF-8; ranges written read back as the same lines.
#include <boost/json.hpp>

#include "app/results_commands.h"
#include "common/files.h"
#include "common/unicode.h"
#include "fuzz/fuzz_support.h"
#include "results/range_line.h"
#include "results/results_store.h"

using namespace velorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  const results::ResultsStore store(fuzz::scratchFolder() / "channels");
  const auto folder = fuzz::scratchFolder() / "channels" / "Chan" / "42" / "laugh";
  std::filesystem::create_directories(folder);
  common::writeFileAtomically(folder / results::ResultsStore::kResultsFileName, text);
  const std::string answer =
      boost::json::serialize(app::videoResults(store, "Chan", "42", {"laugh"}));
  fuzz::require(common::isValidUtf8(answer), "an answer is valid UTF-8");

  // The input's first bytes as offsets: what is written reads back as its lines.
  if (size >= 4) {
    const std::int64_t start = data[0] * 256 + data[1];
    const std::int64_t end = start + data[2] * 256 + data[3];
    const auto videoStart = common::LocalTime{};
    store.writeCategoryResults(
        "Chan", "43", "laugh",
        {{videoStart + std::chrono::seconds(start), videoStart + std::chrono::seconds(end)}},
        videoStart, 1 << 17);
    const auto read = store.getVideoResults("Chan", "43", {"laugh"});
    const auto& range = read.at(0).ranges.value().at(0);
    fuzz::require(
        range.start == results::formatOffset(start) && range.end == results::formatOffset(end),
        "a written range reads back the same");
  }
  return 0;
}
