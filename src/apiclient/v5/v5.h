#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apiclient/api.h"
#include "apiclient/v5/resources/comments.h"

namespace velorin::apiclient::v5 {

// The settings of a v5 client beyond its client ID, in their order.
struct V5Options {
  std::optional<std::string> client_secret;
  std::optional<std::int64_t> request_rate;
  bool use_cache = false;
  // None: the shared cache's default lifetime (30 minutes).
  std::optional<Cache::Duration> cache_duration = std::chrono::minutes(30);
  // None: V5::BASE_URL().
  std::optional<std::string> base_url;
};

// The client facade of Twitch's v5 API, used for chat replays only. Its requests carry the
// Client-ID header and no Authorization header; the client secret is kept, never sent.
class V5 {
 public:
  // The configured v5 API base address.
  static std::string BASE_URL();

  explicit V5(std::string client_id, V5Options options = {});

  // The chat replay of a video; no request is made until it is walked.
  Comments comments(const VideoId& video_id) const;

  const std::shared_ptr<API> api;
  const std::optional<std::string> client_secret;
};

}  // namespace velorin::apiclient::v5
