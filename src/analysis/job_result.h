#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel_id.h"

namespace velorin::analysis {

// The message of a request that failed for no reason of Twitch's (a record that cannot be
// read, a registry that cannot start the job): the page may simply ask again.
inline constexpr std::string_view kUnableToProcess = "Unable to process video, please try again.";

// How a clip request ended, as the page receives it through videoHandler: status 200
// (success), 201 (cancelled), 400 or a Twitch status (failure). Failures carry no id.
struct JobResult {
  int status = 400;
  std::string msg;
  std::optional<std::string> id;
  std::optional<common::ChannelId> channelId;

  // A failure record: status and message only.
  static JobResult failure(int status, std::string msg) {
    return {status, std::move(msg), std::nullopt, std::nullopt};
  }

  bool operator==(const JobResult&) const = default;
};

// A job that reads its VOD's chat again from the first comment after a broken connection:
// which attempt this is, of how many at most.
struct JobRestart {
  int attempt = 0;
  int attempts = 0;

  bool operator==(const JobRestart&) const = default;
};

// How far a running job has come: comments read so far in its current attempt, the offset
// into the VOD (seconds) of the last one and the VOD's length (seconds; 0 while a chat file
// has not given it). A job that reads a chat file also tells how many of the file's bytes
// it has read, of how many. A job that started again after a broken connection says so.
struct JobProgress {
  std::string id;
  common::ChannelId channelId = 0;
  std::int64_t comments = 0;
  std::int64_t offset = 0;
  std::int64_t duration = 0;
  std::optional<std::uint64_t> bytesRead;
  std::optional<std::uint64_t> size;
  std::optional<JobRestart> restart;

  bool operator==(const JobProgress&) const = default;
};

}  // namespace velorin::analysis
