#pragma once

#include <string>

#include "apiclient/http/client.h"
#include "apiclient/http/request.h"

namespace velorin::apiclient::oauth {

// A Twitch application's client credentials.
struct ClientCredentials {
  std::string clientId;
  std::string secret;
};

// The token service's client-credentials grant: app access tokens for Helix.
class TokenClient {
 public:
  // `oauthUrl`: the token service's base address, ending in "/".
  explicit TokenClient(std::string oauthUrl);

  // A new app access token. The credentials travel in the body of the POST, never in its
  // address, which proxies and logs may keep. Throws RequestTimeout when a time limit runs
  // out, ConnectError when the service cannot be reached, HttpStatusError for an answer
  // other than 200 and std::runtime_error for one that holds no access token.
  std::string requestAppToken(const ClientCredentials& credentials,
                              const http::Timeouts& limits = {}) const;

 private:
  std::string _tokenUrl;
  http::Client _client;
};

}  // namespace velorin::apiclient::oauth
