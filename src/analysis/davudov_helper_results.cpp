// The end of a successful attempt: the workers finish the chat, and the job writes each
// category's ranges and the chat's activity into the results store.
#include "analysis/davudov_helper.h"
#include "common/console.h"

namespace velorin::analysis {

void DavuDovHelper::drainWorkers() {
  _workers.drain();
  common::printLine("Finished");
}

void DavuDovHelper::writeResults(const ReplayVideo& video) {
  const auto& store = _owner.resultsStore();
  const std::string& name = _channel->getName();
  store.createChannelFolder(name);
  // The channel's categories as they are now: one added during the job gets an empty file,
  // one deleted during the job none.
  const auto categories = _channel->getEmoteCategories();
  for (const auto& category : categories) {
    store.writeCategoryResults(name, video.id, category->getType(), _workers.rangesOf(*category),
                               video.start, video.duration);
  }
  // The video is Twitch's again: what a chat file said of it no longer holds.
  store.removeVideoInfo(name, video.id);
  // Like the ranges, the activity goes only where the video has a results folder.
  if (_activity && !categories.empty())
    store.writeVideoActivity(name, video.id, _activity->activity(categories));
  _workers.end();
  common::printLine("Successfully clipped the video and outputted results to timestamps.txt");
}

}  // namespace velorin::analysis
