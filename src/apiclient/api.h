#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "apiclient/cache.h"
#include "apiclient/http/client.h"
#include "apiclient/http/headers.h"
#include "apiclient/query.h"

namespace velorin::apiclient {

// How the request layer tells the time and waits; tests replace both so that no test
// sleeps for seconds.
struct RateLimitTiming {
  std::function<std::chrono::system_clock::time_point()> now = &std::chrono::system_clock::now;
  std::function<void(std::chrono::duration<double>)> sleep;  // empty: the calling thread sleeps
};

// How the values of a parsed answer hold the answer's memory.
enum class AnswerMemory {
  // Every value keeps the memory alive: values copied out of an answer stay valid on their
  // own, whatever storage the copy uses.
  counted,
  // Values refer to the memory without counting references, which parses about twice as
  // fast. The holder of the answer keeps the memory alive; a copy that must outlive it names
  // a storage of its own (copying with the answer's storage throws). For clients whose
  // records keep their answer alive, such as the chat replay's comments.
  borrowed,
};

// Parses a JSON answer body the way the request layer does. Throws boost::system::system_error
// for text that is not JSON.
Cache::Value parseAnswer(const std::string& body, AnswerMemory memory);

// The settings of a request layer beyond its base address and client ID, in their order.
struct APIOptions {
  std::optional<std::string> client_secret;
  bool use_cache = false;
  std::optional<std::int64_t> request_rate;
  // The complete Authorization value ("Bearer " and the token).
  std::optional<std::string> bearer_token;
  bool handle_rate_limit = true;
  // Lifetime of the answers this client stores; none: the cache's default.
  std::optional<Cache::Duration> cache_duration;

  AnswerMemory answer_memory = AnswerMemory::counted;
  http::ClientOptions http;
  RateLimitTiming timing;
};

// The rate-limit state a service reported last.
struct RateLimit {
  std::int64_t points = 0;
  std::int64_t remaining = 0;
  std::int64_t reset = 0;  // Unix time in seconds at which the points are refilled
};

// The request layer of one service: builds headers and URLs, waits when the service's
// rate-limit headers say no points are left, sends again after 429, raises HttpStatusError
// for 400-599, parses JSON and keeps GET answers in the shared response cache when asked to.
// Safe for use from several threads at once: one lock guards the rate-limit state and is
// never held while sending or waiting.
class API {
 public:
  // The one response cache of the process, shared by every client.
  inline static Cache SHARED_CACHE{};

  // The wait rule never waits less or longer than this.
  static constexpr std::chrono::seconds MIN_WAIT{1};
  static constexpr std::chrono::seconds MAX_WAIT{10};
  // Pause before sending again after a 429 answer that gives no reason to wait.
  static constexpr std::chrono::seconds RESEND_PAUSE{1};
  static constexpr std::int64_t POINTS_WITH_TOKEN = 800;
  static constexpr std::int64_t POINTS_WITHOUT_TOKEN = 30;

  explicit API(std::string base_url, std::optional<std::string> client_id = std::nullopt,
               APIOptions options = {});

  const std::string base_url;
  const std::optional<std::string> client_id;
  const std::optional<std::string> client_secret;
  const bool use_cache;
  const std::optional<std::int64_t> request_rate;
  const std::optional<std::string> bearer_token;
  const bool handle_rate_limit;
  const std::optional<Cache::Duration> cache_duration;
  const AnswerMemory answer_memory;

  RateLimit rate_limit() const;

  // Client-ID and Authorization when set, then `custom`, whose fields win over those.
  http::Headers _headers(const http::Headers& custom = {}) const;
  // The base address and `path` joined by exactly one "/".
  std::string _url(std::string_view path = "") const;
  static void flush_cache();
  // The wait rule: sleeps 1 to 10 seconds when the service said no points are left.
  // Returns whether it waited.
  bool _handle_rate_limit();
  void _set_rate_limit(const http::Response& answer);

  // Sends a request (or answers it from the shared cache) and returns the parsed JSON body.
  // The value may be shared with the cache and must not be changed.
  Cache::Value request(std::string_view method, std::string_view path, bool ignore_cache,
                       const QueryArgs& params, const http::Headers& headers);
  Cache::Value get(std::string_view path, const QueryArgs& params = {},
                   const http::Headers& headers = {}, bool ignore_cache = false);

 private:
  std::optional<std::chrono::duration<double>> waitNeeded() const;
  void sleep(std::chrono::duration<double> time) const;
  http::Response sendObservingRateLimit(const http::Request& request);

  const http::Client _client;
  const RateLimitTiming _timing;

  mutable std::mutex _rate_limit_mutex;
  RateLimit _rate_limit;
};

// Whether a cached value counts as a miss: an empty object, array or text, zero, false or null.
bool isEmptyValue(const boost::json::value& value);

}  // namespace velorin::apiclient
