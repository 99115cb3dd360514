// A chat replay page as the v5 service answers it, into comment records, through the job's
// filter and into a burst detector.
#include <boost/json.hpp>

#include "analysis/burst_detector.h"
#include "analysis/chat_message.h"
#include "analysis/davudov_helper.h"
#include "analysis/range_list.h"
#include "apiclient/v5/models/comment.h"
#include "fuzz/fuzz_support.h"
#include "models/category.h"

using namespace velorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  boost::system::error_code error;
  auto page = std::make_shared<const boost::json::value>(
      boost::json::parse(fuzz::textOf(data, size), error));
  if (error || !page->is_object()) return 0;
  const auto* comments = page->get_object().if_contains("comments");
  if (!comments || !comments->is_array()) return 0;

  const auto category = std::make_shared<models::Category>("laugh", 111);
  for (const char* emote : {"KEKW", "LUL", "😂"})
    category->addEmote(emote);
  analysis::RangeList ranges;
  analysis::BurstDetector detector(*category, ranges);
  for (const auto& element : comments->get_array()) {
    if (!element.is_object()) continue;
    std::shared_ptr<const apiclient::v5::Comment> comment;
    try {
      comment = std::make_shared<const apiclient::v5::Comment>(nullptr, page, element.get_object());
    } catch (const std::exception&) {
      continue;  // a comment that cannot be built fails the walk
    }
    analysis::DavuDovHelper::offsetOf(*comment, common::LocalTime{});
    if (!analysis::DavuDovHelper::isAnalysed(*comment)) continue;
    if (!detector.handle(analysis::textOf(comment->created_at),
                         analysis::textOf(comment->message.body)))
      break;  // the worker cannot go on
  }
  for (const auto& range : ranges.getTimestamps())
    fuzz::require(range.start <= range.end, "a range never ends before it starts");
  return 0;
}
