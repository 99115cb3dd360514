#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel_id.h"

namespace velorin::analysis {

// The message of a request that failed for no reason of Twitch's (a record that cannot be
// read, a registry that cannot start the job): the page may simply ask again.
inline constexpr std::string_view kUnableToProcess = "Unable to process video, please try again.";

// Why an analysis failed, as far as it tells the user what to do next:
// - ReplayRefused: Twitch lists the VOD but refuses its chat replay (404 or 410), as it
//   does for every application since the replay interface closed; the chat can come from
//   a chat file instead;
// - VideoGone: Twitch no longer has the VOD;
// - Temporary: a broken connection, a 5xx or 429 answer: trying again may help;
// - Other: anything else (trying again will not change it).
enum class FailureKind { ReplayRefused, VideoGone, Temporary, Other };

// "replay-refused", "video-gone", "temporary" or "other".
std::string_view failureKindName(FailureKind kind);

// Whether analysing again may succeed where this failure did.
inline bool retryMayHelp(FailureKind kind) {
  return kind == FailureKind::Temporary;
}

// The reason of a failure in words, for the console and the list of failures: the kind's
// own words where it has them, else the failure record's message `msg`.
std::string failureReason(FailureKind kind, int status, std::string_view msg);

// Which VOD a failed analysis was for, and why it failed. The id and title are empty when
// the job never learnt them.
struct JobFailure {
  FailureKind kind = FailureKind::Other;
  std::string id;
  common::ChannelId channelId = 0;
  std::string title;

  bool operator==(const JobFailure&) const = default;
};

// How a clip request ended, as the page receives it through videoHandler: status 200
// (success), 201 (cancelled), 400 or a Twitch status (failure). Failures carry no id of
// their own; a failed job adds what it knows of the failure.
struct JobResult {
  int status = 400;
  std::string msg;
  std::optional<std::string> id;
  std::optional<common::ChannelId> channelId;
  // Why a failed job failed (the record's "failure"); nothing on success or cancel.
  std::optional<JobFailure> cause;

  // A failure record: status and message only.
  static JobResult failure(int status, std::string msg) {
    return {status, std::move(msg), std::nullopt, std::nullopt, std::nullopt};
  }

  bool operator==(const JobResult&) const = default;
};

// An analysis that failed, as the registry keeps it for the pages: which VOD, why, when,
// and the failure record's status and message.
struct FailedAnalysis {
  JobFailure failure;
  std::string channelName;  // the channel's display name
  int status = 400;
  std::string msg;
  std::chrono::system_clock::time_point time;
  // The chat file's name when the analysis read one, else empty.
  std::string file;
  // A later analysis of the same VOD that succeeded, once one has: the failure is solved.
  struct Solved {
    std::chrono::system_clock::time_point time;
    std::string file;  // the chat file it read, empty when it read Twitch's chat replay
  };
  std::optional<Solved> solved;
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
