// A chat replay page as the v5 service answers it, into comment records (typed fields and the
// raw object read on demand), through the job's filter and into a burst detector.
#include <exception>
#include <memory>

#include "analysis/burst_detector.h"
#include "analysis/chat_message.h"
#include "analysis/comment_filter.h"
#include "analysis/range_list.h"
#include "apiclient/v5/models/comment_page.h"
#include "common/padded_text.h"
#include "fuzz/fuzz_support.h"
#include "models/category.h"

using namespace velorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<const apiclient::v5::CommentPage> page;
  try {
    page = apiclient::v5::CommentPage::parse(nullptr,
                                             common::PaddedText::copy(fuzz::textOf(data, size)));
  } catch (const std::exception&) {
    return 0;  // a page that is not one is refused as a whole
  }

  const auto category = std::make_shared<models::Category>("laugh", 111);
  for (const char* emote : {"KEKW", "LUL", "😂"})
    category->addEmote(emote);
  analysis::RangeList ranges;
  analysis::BurstDetector detector(*category, ranges);
  for (const auto& comment : page->comments()) {
    // The raw object is read from the record's text only when asked for: ask, so that
    // reading is fuzzed too.
    fuzz::require(comment.id.is_null() || comment.data().contains("_id"),
                  "the raw object holds the key the record read");
    if (!analysis::offsetOf(comment, common::LocalTime{})) continue;
    if (!analysis::isAnalysed(comment)) continue;
    if (!detector.handle(analysis::textOf(comment.created_at),
                         analysis::textOf(comment.message.body)))
      break;  // the worker cannot go on
  }
  for (const auto& range : ranges.getTimestamps())
    fuzz::require(range.start <= range.end, "a range never ends before it starts");
  return 0;
}
