/*
 * Builds a v5 client around one request layer, which every replay it hands out shares, so a replay
 * can outlive the client that made it.
 */
#include "apiclient/v5/v5.h"

#include "apiclient/service_addresses.h"

namespace velorin::apiclient::v5 {

namespace {

// Carries over the cache and rate settings; the secret stays behind in V5.
APIOptions requestLayerOptions(const V5Options& options) {
  APIOptions api;
  api.use_cache = options.use_cache;
  api.request_rate = options.request_rate;
  api.cache_duration = options.cache_duration;
  return api;
}

}  // namespace

std::string V5::BASE_URL() {
  return serviceAddresses()->v5;
}

V5::V5(std::string client_id, V5Options options)
    : api(std::make_shared<API>(options.base_url.value_or(BASE_URL()), std::move(client_id),
                                requestLayerOptions(options))),
      client_secret(std::move(options.client_secret)) {}

Comments V5::comments(const VideoId& video_id) const {
  return Comments(api, video_id);
}

}  // namespace velorin::apiclient::v5
