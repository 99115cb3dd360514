/*
 * Trades client credentials for an app access token with one form-encoded POST. The constructor
 * fixes the address, and each call builds its own request from it. The status is checked before
 * the body is parsed, so the body of an error answer never reaches the JSON parser.
 */
#include "apiclient/oauth/token_client.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include <stdexcept>
#include <utility>

#include "apiclient/errors.h"
#include "apiclient/http/url.h"

namespace velorin::apiclient::oauth {
namespace {

// The access token of the token service's answer. The errors name what is missing, never
// a part of the answer.
std::string accessTokenOf(const std::string& body) {
  // Text that is not JSON throws boost::system::system_error here, which is itself a
  // std::runtime_error, so callers can catch both failures alike.
  const boost::json::value answer = boost::json::parse(body);
  // These look-ups give null instead of throwing, so an answer that is no object, one without the
  // key and one with a token that is not text all end in the same error.
  const auto* object = answer.if_object();
  const auto* token = object ? object->if_contains("access_token") : nullptr;
  if (!token || !token->is_string())
    throw std::runtime_error("The token service's answer holds no access token.");
  return std::string(token->get_string());
}

}  // namespace

// The text is joined as it stands: a base ending in `oauth2/` gives `oauth2/token`, one ending in
// `oauth2` would give `oauth2token`.
TokenClient::TokenClient(std::string oauthUrl) : _tokenUrl(std::move(oauthUrl) + "token") {}

std::string TokenClient::requestAppToken(const ClientCredentials& credentials,
                                         const http::Timeouts& limits) const {
  http::Request request;
  request.method = "POST";
  request.url = _tokenUrl;
  request.headers.set("Content-Type", "application/x-www-form-urlencoded");
  // Encoding keeps a value from breaking the form: `a&b` goes out as `a%26b` and cannot start
  // another pair.
  request.body = http::encodeQuery({{"client_id", credentials.clientId},
                                    {"client_secret", credentials.secret},
                                    {"grant_type", "client_credentials"}});
  request.timeouts = limits;
  const http::Response response = _client.send(request);
  if (response.status != 200)
    throw HttpStatusError(response.status,
                          fmt::format("HTTP status {} for POST {}", response.status,
                                      http::addressForMessages(_tokenUrl)));
  return accessTokenOf(response.body);
}

}  // namespace velorin::apiclient::oauth
