/*
 * Turns a failure kind into its fixed name or into a sentence for the user, falling back on the
 * failure's own message for Other.
 */
#include "analysis/job_result.h"

#include <string>

namespace velorin::analysis {

std::string_view failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::ReplayRefused:
      return "replay-refused";
    case FailureKind::VideoGone:
      return "video-gone";
    case FailureKind::Temporary:
      return "temporary";
    case FailureKind::Other:
      break;
  }
  return "other";
}

std::string failureReason(FailureKind kind, int status, std::string_view msg) {
  switch (kind) {
    case FailureKind::ReplayRefused:
      return "Twitch no longer gives this VOD's chat to applications";
    case FailureKind::VideoGone:
      return "This VOD no longer exists on Twitch";
    case FailureKind::Temporary:
      if (status == 429) return "Twitch asked to slow down; trying again later may help";
      // 500 or 502 reads as a fault of Twitch's own, while 503 falls through to "could not be
      // reached", as does a status below 500 other than 429.
      if (status >= 500 && status != 503)
        return "Twitch had a fault of its own; trying again may help";
      return "Twitch could not be reached; trying again may help";
    case FailureKind::Other:
      break;
  }
  return std::string(msg);
}

}  // namespace velorin::analysis
