#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/job_result.h"
#include "analysis/registered_job.h"
#include "common/channel_id.h"
#include "common/ordered_entries.h"

namespace velorin::analysis {

// The registry's book of analysis jobs: per channel, the processing set (the videos whose
// analysis runs) and the job map (the job last requested for each video). The jobs keep it
// up to date; the VOD listing reads it and the cancel and progress commands look jobs up in
// it. One lock guards both maps; it is never held while a job is told anything.
class JobBookkeeping {
 public:
  // Enters the video into the channel's processing set and the job into its job map
  // (replacing an earlier job of that video) and prints the "Added" line.
  void enterJob(common::ChannelId channel_id, const std::string& video_id,
                std::shared_ptr<RegisteredJob> job);
  // Removes the video from the channel's processing set (nothing when it is not there).
  void leaveProcessing(common::ChannelId channel_id, const std::string& video_id);
  // Removes the job from the channel's job map, unless a later job has replaced it.
  void forgetJob(common::ChannelId channel_id, const std::string& video_id,
                 const RegisteredJob& job);

  // Tells the job requested for the video to stop; throws std::out_of_range when there is
  // none (a job that has ended stays findable until a later request replaces it).
  void cancelVideo(common::ChannelId channel_id, const std::string& video_id) const;
  // What the job entered for the video knows of it without Twitch, or nothing.
  std::optional<results::VideoInfo> videoInfo(common::ChannelId channel_id,
                                              const std::string& video_id) const;
  // The progress of the job that runs for the video, or nothing.
  std::optional<JobProgress> getVideoProgress(common::ChannelId channel_id,
                                              const std::string& video_id) const;

  // Keeps a failed analysis for the pages (the latest kFailuresKept, oldest first).
  void recordFailure(FailedAnalysis failure);
  // Marks the kept failures of the video as solved by an analysis that succeeded now, from
  // the chat file `file` (empty: from Twitch's chat replay).
  void recordSuccess(common::ChannelId channel_id, std::string_view video_id,
                     const std::string& file);
  // The failures kept since the program started, oldest first.
  std::vector<FailedAnalysis> failedAnalyses() const;
  static constexpr std::size_t kFailuresKept = 100;

  // Whether the video is in the channel's processing set.
  bool isProcessing(common::ChannelId channel_id, std::string_view video_id) const;
  // The processing sets that are not empty, in the order their channels first had one.
  std::vector<std::pair<common::ChannelId, std::vector<std::string>>> getProcessing() const;

 private:
  using JobMap = std::map<std::string, std::shared_ptr<RegisteredJob>, std::less<>>;

  // The job entered for the video, or null.
  std::shared_ptr<RegisteredJob> findJob(common::ChannelId channel_id,
                                         const std::string& video_id) const;

  mutable std::mutex _mutex;
  common::OrderedEntries<common::ChannelId, std::set<std::string, std::less<>>> _processing;
  common::OrderedEntries<common::ChannelId, JobMap> _helpers;
  std::vector<FailedAnalysis> _failures;
};

}  // namespace velorin::analysis
