#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/job_owner.h"
#include "apiclient/helix/helix_owner.h"
#include "apiclient/helix/models/video.h"
#include "apiclient/http/request.h"
#include "apiclient/v5/resources/comments.h"
#include "common/time_text.h"

namespace velorin::analysis {

// A VOD that an analysis job works on, and its chat replay.
struct ReplayVideo {
  std::shared_ptr<const apiclient::helix::Video> record;
  std::optional<apiclient::v5::Comments> comments;
  std::string id;
  std::string title;
  std::string createdAt;
  std::int64_t duration = 0;
  common::LocalTime start{};
};

// Looks a channel's VOD up on Helix: the one with `videoId`, else the latest. Its replay's
// page requests are bounded by `pageLimits` and given up once `stopRequested` holds.
// Throws the Helix client's errors, and std::runtime_error when Twitch does not deliver
// the video or its id or time cannot be used.
ReplayVideo lookUpVideo(const apiclient::helix::HelixClient& helix, const AnalysedChannel& channel,
                        const std::optional<std::string>& videoId,
                        apiclient::http::Timeouts pageLimits, std::function<bool()> stopRequested);

}  // namespace velorin::analysis
