#pragma once

#include <optional>
#include <string>

#include "analysis/job_result.h"
#include "results/video_info.h"

namespace velorin::analysis {

// An analysis job as the registry's bookkeeping knows it: one that can be told to stop and
// asked how far it has come, from any thread.
class RegisteredJob {
 public:
  virtual ~RegisteredJob() = default;

  // Asks the job to stop working on the video before its next comment.
  virtual void stopProcessingVideo(const std::string& videoId) = 0;
  // The progress while the job reads a video's chat, else nothing.
  virtual std::optional<JobProgress> progress() const = 0;
  // What the job knows of its video without Twitch (a chat file's title, date and length),
  // or nothing when the video is Twitch's to describe.
  virtual std::optional<results::VideoInfo> videoInfo() const { return std::nullopt; }
};

}  // namespace velorin::analysis
