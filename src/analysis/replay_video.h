#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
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

// Twitch lists no video with the requested id.
class VideoNotFound : public std::runtime_error {
 public:
  VideoNotFound() : std::runtime_error("Twitch did not deliver the video.") {}
};

// Looks a channel's VOD up on Helix: the one with `videoId`, else the latest. Its replay's
// page requests are bounded by `pageLimits` and given up once `stopRequested` holds.
// Throws the Helix client's errors, and std::runtime_error when Twitch does not deliver
// the video or its id or time cannot be used (VideoNotFound when Twitch lists no video with
// the id).
ReplayVideo lookUpVideo(const apiclient::helix::HelixClient& helix, const AnalysedChannel& channel,
                        const std::optional<std::string>& videoId,
                        apiclient::http::Timeouts pageLimits, std::function<bool()> stopRequested);

// Whether Helix still has the video, asked anew past the response cache (whose copy of a
// listing may be older than the video's deletion): false when Helix answers 404 or 410 or
// leaves the video out. Throws the Helix client's other errors.
bool helixStillHasVideo(const apiclient::helix::HelixClient& helix, const std::string& videoId);

}  // namespace velorin::analysis
