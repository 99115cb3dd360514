#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/helix_service.h"
#include "sandbox/server.h"

namespace velorin::sandbox {

// The OAuth2 token service: POST {prefix}/token with client_id, client_secret and
// grant_type=client_credentials, in a form body or in the query, answers
// {"access_token": ..., "expires_in": ..., "token_type": "bearer"} with a new token per
// grant, which the simulated Helix accepts from then on. Unknown credentials get 403, another
// grant type 400. Tokens can be expired on demand, and answers made to fail or to wait.
class TokenService {
 public:
  TokenService(Server& server, HelixService& helix, std::string prefix = "/oauth2");

  // The base address a token request should use, ending in "/".
  std::string base_url() const;
  std::string token_path() const;

  // The credentials the service accepts (default: "fakeclientid" and "fakesecret").
  void set_credentials(const std::string& client_id, const std::string& secret);
  // Answers every grant with this status and an error body (0: grant normally again).
  void fail_with(int status);
  // Waits this long before answering each grant.
  void delay(std::chrono::milliseconds wait);

  // The tokens granted so far, in order.
  std::vector<std::string> tokens() const;
  // Every token granted so far gets 401 from the simulated Helix from now on.
  void expire_tokens();

  struct State;

 private:
  Server& _server;
  HelixService& _helix;
  std::shared_ptr<State> _state;
  std::string _prefix;
};

}  // namespace velorin::sandbox
