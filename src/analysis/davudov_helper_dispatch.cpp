// How an analysis job hands its VOD's comments to the category workers: the analysed
// comments of each replay page in one batch, with a pause every few thousand comments.
#include <boost/json/serialize.hpp>

#include "analysis/comment_filter.h"
#include "analysis/davudov_helper.h"
#include "analysis/page_batches.h"
#include "apiclient/errors.h"
#include "common/console.h"

namespace velorin::analysis {

std::optional<JobResult> DavuDovHelper::dispatchAll(const ReplayVideo& video) {
  try {
    return dispatchComments(video);
  } catch (const apiclient::RequestCancelled&) {
    // Only a stop request gives a page request up.
    return cancelled(video);
  }
}

std::optional<JobResult> DavuDovHelper::dispatchComments(const ReplayVideo& video) {
  int dispatchCount = 0;
  PageBatches batches(_workers, _activity.has_value(), [this] { return stopRequested(); });
  const void* batchPage = nullptr;
  const auto& comments = *video.comments;
  for (auto it = comments.begin(); it != comments.end(); ++it) {
    if (stopRequested()) return cancelled(video);
    const apiclient::v5::Comment& comment = **it;
    _commentsRead.fetch_add(1, std::memory_order_relaxed);
    const auto offset = offsetOf(comment, video.start);
    if (!offset) {
      common::printLine("Comment {} skipped: its offset {} is not a number of seconds",
                        textOf(comment.id),
                        boost::json::serialize(comment.content_offset_seconds.value()));
      continue;
    }
    _lastOffset.store(*offset, std::memory_order_relaxed);
    if (!isAnalysed(comment)) continue;
    if (_activity) _activity->count(*offset);
    if (!batches.filling() || batchPage != it.page().get()) {
      batchPage = it.page().get();
      if (!batches.startPage(it.page()->comments().size())) return cancelled(video);
    }
    batches.add(messageTextOf(comment), *offset);
    if (dispatchCount == kDispatchCountLimit) {
      batches.handOver();
      common::printLine("5000 comments read");
      _sleep(kDispatchPause);
      dispatchCount = 0;
    } else {
      ++dispatchCount;
    }
  }
  batches.handOver();
  return std::nullopt;
}

}  // namespace velorin::analysis
