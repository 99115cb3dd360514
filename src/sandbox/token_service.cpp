/*
 * Simulates an OAuth2 client credentials grant on the shared server. The constructor registers the
 * token route, whose handler checks the request, makes a numbered token and has the Helix service
 * accept it before answering. The setters and the handler meet in one State under its mutex, so a
 * changed setting applies from the next request handled.
 */
#include "sandbox/token_service.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include <mutex>
#include <optional>

namespace velorin::sandbox {

namespace json = boost::json;

// Held by shared_ptr from both the service and its route handler, so it stays alive as long as
// either does.
struct TokenService::State {
  std::mutex mutex;
  std::string client_id = "fakeclientid";
  std::string secret = "fakesecret";
  int failure_status = 0;
  std::chrono::milliseconds wait{0};
  std::vector<std::string> tokens;
};

namespace {

// The value of a form field: from the body when it is sent there, else from the query.
std::optional<std::string> formValue(const ReceivedRequest& request, std::string_view key) {
  // Puts the body where the query parser looks, so one parser reads both places.
  ReceivedRequest body_as_query;
  body_as_query.query = request.body;
  if (auto value = body_as_query.query_value(key)) return value;
  return request.query_value(key);
}

Reply error(int status, std::string_view message) {
  return Reply::json(json::serialize(json::object{{"status", status}, {"message", message}}),
                     status);
}

}  // namespace

TokenService::TokenService(Server& server, HelixService& helix, std::string prefix)
    : _server(server),
      _helix(helix),
      _state(std::make_shared<State>()),
      _prefix(std::move(prefix)) {
  _server.route("POST", token_path(), [state = _state, &helix](const ReceivedRequest& request) {
    const std::lock_guard lock(state->mutex);
    Reply reply;
    // Tested before the fields, so a set failure hides wrong credentials too. A missing field is
    // an empty optional, which compares unequal to the expected text and is refused like a wrong
    // one.
    if (state->failure_status != 0) {
      reply = error(state->failure_status, "service unavailable");
    } else if (formValue(request, "grant_type") != "client_credentials") {
      reply = error(400, "invalid grant type");
    } else if (formValue(request, "client_id") != state->client_id ||
               formValue(request, "client_secret") != state->secret) {
      reply = error(403, "invalid client secret");
    } else {
      // The list only grows, even when tokens are expired, so numbers are not reused: after two
      // grants the next token is faketoken3.
      std::string token = fmt::format("faketoken{}", state->tokens.size() + 1);
      helix.accept_token(token);
      state->tokens.push_back(token);
      reply = Reply::json(json::serialize(json::object{
          {"access_token", token}, {"expires_in", 5011271}, {"token_type", "bearer"}}));
    }
    // Handed over in the reply instead of slept here, so the mutex is not held for the wait; error
    // replies carry it too.
    reply.delay = state->wait;
    return reply;
  });
}

std::string TokenService::base_url() const {
  return _server.base_url() + _prefix + "/";
}

std::string TokenService::token_path() const {
  return _prefix + "/token";
}

void TokenService::set_credentials(const std::string& client_id, const std::string& secret) {
  const std::lock_guard lock(_state->mutex);
  _state->client_id = client_id;
  _state->secret = secret;
}

void TokenService::fail_with(int status) {
  const std::lock_guard lock(_state->mutex);
  _state->failure_status = status;
}

void TokenService::delay(std::chrono::milliseconds wait) {
  const std::lock_guard lock(_state->mutex);
  _state->wait = wait;
}

std::vector<std::string> TokenService::tokens() const {
  const std::lock_guard lock(_state->mutex);
  return _state->tokens;
}

void TokenService::expire_tokens() {
  // Loops over a copy: tokens() has released the mutex by the time Helix is called, and locking it
  // here as well would deadlock.
  for (const auto& token : tokens())
    _helix.revoke_token(token);
}

}  // namespace velorin::sandbox
