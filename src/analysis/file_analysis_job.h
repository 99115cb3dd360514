#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "analysis/file_job.h"
#include "analysis/job_bookkeeping.h"
#include "analysis/job_owner.h"
#include "analysis/job_result.h"
#include "analysis/registered_job.h"
#include "results/results_store.h"

namespace velorin::analysis {

// The analysis of a chat file for one of the registry's channels, run as a job of the
// registry like the analysis of a VOD: it enters itself into the bookkeeping once its first
// comments name the video, answers progress and cancel requests meanwhile, and ends with a
// job result record. The channel's categories and display name are used; a file that names
// another channel fails.
class FileAnalysisJob final : public RegisteredJob,
                              public std::enable_shared_from_this<FileAnalysisJob> {
 public:
  // `file` is read where it is; `name` names it in messages and stands in for the title
  // (and the video id) when the file gives none. `video` is what the caller knows of the
  // file's video (a file uploaded for a VOD: its id and start). `store` and `jobs` must
  // outlive `run`.
  FileAnalysisJob(std::shared_ptr<const AnalysedChannel> channel,
                  const results::ResultsStore& store, JobBookkeeping& jobs,
                  std::filesystem::path file, std::string name, bool countActivity = true,
                  chatfile::KnownVideo video = {});

  // Runs the analysis on the calling thread and answers how it ended: 200 with the video's
  // id, 201 when cancelled, 400 with the file's fault (naming the file, and the position
  // where there is one). `onEntered` is told the id the job entered the bookkeeping under.
  JobResult run(const std::function<void(const std::string& videoId)>& onEntered = {});

  void stopProcessingVideo(const std::string& videoId) override;
  std::optional<JobProgress> progress() const override;
  std::optional<results::VideoInfo> videoInfo() const override;

 private:
  void enter(const FileStart& start, const std::function<void(const std::string&)>& onEntered);
  void leave(bool forgetJob);

  const std::shared_ptr<const AnalysedChannel> _channel;
  const results::ResultsStore& _store;
  JobBookkeeping& _jobs;
  const std::filesystem::path _file;
  const std::string _name;
  const bool _countActivity;
  const chatfile::KnownVideo _video;
  std::atomic<bool> _stopAsked{false};

  mutable std::mutex _mutex;  // guards the two below
  std::optional<JobProgress> _progress;
  std::optional<results::VideoInfo> _info;
  std::optional<std::string> _videoId;  // once entered; touched by the running thread only
};

}  // namespace velorin::analysis
