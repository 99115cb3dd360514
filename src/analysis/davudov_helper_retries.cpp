// The attempts of an analysis job: a stale token or a broken connection starts the job
// again from the first comment, and the failures that end it become its result.
#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "analysis/davudov_helper.h"
#include "apiclient/errors.h"
#include "apiclient/helix/token_retry.h"
#include "common/console.h"
#include "common/error_messages.h"

namespace velorin::analysis {
namespace {

constexpr std::string_view kTwitchErrorMessage =
    "Error when processing the video, please try again.";
constexpr std::string_view kUnreachableMessage =
    "Unable to reach Twitch, please check the connection and try again.";

// The name of an error's class, for the console.
std::string kindOf(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace

JobResult DavuDovHelper::runAttempts() {
  apiclient::helix::TokenRetryPolicy policy;
  policy.retriesBrokenConnections = true;
  policy.onFailure = [this](const apiclient::helix::AttemptFailure& failure) {
    if (failure.status == 401) {
      common::printLine("401 Unauthorized error, refreshing access token. Helper");
    } else {
      common::printLine("Connection error: {}", common::errorMessageText(failure.error));
      if (!failure.last) common::printLine("Trying again");
    }
    _workers.end();
  };
  policy.beforeNextAttempt = [this](const apiclient::helix::AttemptFailure& failure,
                                    const apiclient::helix::HelixClient& helix) {
    _helix = helix;
    restartAfter(failure);
    if (failure.status != 401) _sleep(kConnectionRetryWait);
    _sleep(kEndOfAttemptPause);
    startWorkers();
  };
  try {
    return withTokenRetries(
        _owner, apiclient::helix::TokenRetryAttempts::kAnalysisJob, _helix,
        [this](const apiclient::helix::HelixClient&) { return attempt(); }, policy);
  } catch (const apiclient::HttpStatusError& error) {
    if (error.status() == 401) return failed(401, kTwitchErrorMessage, FailureKind::Other);
    common::printLine("Other error received: {}", error.status());
    return failed(error.status(), kTwitchErrorMessage, kindOfStatus(error.status()));
  } catch (const apiclient::ConnectError&) {
    return failed(kUnreachableStatus, kUnreachableMessage, FailureKind::Temporary);
  } catch (const std::exception& error) {
    common::printLine(kindOf(error));
    common::printLine(common::errorMessageText(error));
    const bool gone = dynamic_cast<const VideoNotFound*>(&error) != nullptr;
    return failed(400, kUnableToProcess, gone ? FailureKind::VideoGone : FailureKind::Other);
  }
}

FailureKind DavuDovHelper::kindOfStatus(int status) const {
  if (status == 429 || (status >= 500 && status <= 599)) return FailureKind::Temporary;
  if (status != 404 && status != 410) return FailureKind::Other;
  // Helix itself no longer finds the video.
  if (!_lookedUp || !_videoId) return FailureKind::VideoGone;
  // Helix listed the video and its replay was refused: the video may have been deleted
  // since, which only Helix asked anew can tell.
  try {
    return helixStillHasVideo(_helix, *_videoId) ? FailureKind::ReplayRefused
                                                 : FailureKind::VideoGone;
  } catch (const std::exception& error) {
    // Helix listed it moments ago: the replay's refusal is the likelier reading.
    common::printLine("Could not ask Twitch again whether video {} exists: {}", *_videoId,
                      common::errorMessageText(error));
    return FailureKind::ReplayRefused;
  }
}

}  // namespace velorin::analysis
