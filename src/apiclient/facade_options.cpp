/*
 * Converts in both directions between a facade's options and the request layer built from them.
 */
#include "apiclient/facade_options.h"

#include "apiclient/bearer_token.h"

namespace velorin::apiclient {

FacadeOptions facadeOptionsOf(const API& api) {
  FacadeOptions options;
  options.client_secret = api.client_secret;
  options.use_cache = api.use_cache;
  options.cache_duration = api.cache_duration;
  options.handle_rate_limit = api.handle_rate_limit;
  options.bearer_token = api.bearer_token;
  // The base address stays unset and the client ID is not part of the options, so whoever builds a
  // facade from this result supplies the ID and gets that facade's own default address.
  return options;
}

std::shared_ptr<API> makeFacadeApi(const std::string& default_base_url, std::string client_id,
                                   FacadeOptions options) {
  APIOptions settings;
  settings.client_secret = std::move(options.client_secret);
  settings.use_cache = options.use_cache;
  settings.bearer_token = normaliseBearerToken(options.bearer_token);
  settings.handle_rate_limit = options.handle_rate_limit;
  settings.cache_duration = options.cache_duration;
  return std::make_shared<API>(options.base_url.value_or(default_base_url), std::move(client_id),
                               std::move(settings));
}

}  // namespace velorin::apiclient
