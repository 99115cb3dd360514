#pragma once

#include <memory>
#include <optional>
#include <string>

#include "apiclient/api.h"

namespace velorin::apiclient {

// The settings of a Helix or TMI client beyond its client ID, in their order.
struct FacadeOptions {
  std::optional<std::string> client_secret;
  bool use_cache = false;
  // None: the shared cache's default lifetime (30 minutes).
  std::optional<Cache::Duration> cache_duration;
  bool handle_rate_limit = true;
  // The token alone or with a leading "Bearer " in any letter case.
  std::optional<std::string> bearer_token;
  // None: the facade's configured base address.
  std::optional<std::string> base_url;
};

// The settings of an existing request layer, for a facade that a record builds with its
// own client's settings (its Authorization value normalises to itself).
FacadeOptions facadeOptionsOf(const API& api);

// A facade's request layer: `options.base_url` (or `default_base_url`), the client ID, the
// settings and the normalised bearer token.
std::shared_ptr<API> makeFacadeApi(const std::string& default_base_url, std::string client_id,
                                   FacadeOptions options);

}  // namespace velorin::apiclient
