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

  http::ClientOptions http;
  RateLimitTiming timing;
};

// What a caller may ask of one request beyond its address: time limits (a limit that runs
// out raises RequestTimeout) and a way to give it up while it runs (RequestCancelled).
struct RequestLimits {
  http::Timeouts timeouts;
  std::function<bool()> cancelled;
};

// The rate-limit state a service reported last.
struct RateLimit {
  std::int64_t points = 0;
  std::int64_t remaining = 0;
  std::int64_t reset = 0;  // Unix time in seconds at which the points are refilled
};

// The request layer of one service: builds headers and URLs, waits when the service's
// rate-limit headers say no points are left (an answer without them ends such a wait
// state), sends again after 429 a bounded number of times, raises HttpStatusError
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
  // Re-sends after 429 answers before the last 429 counts as the answer (a service that
  // keeps answering 429 must not hold its caller forever).
  static constexpr int MAX_RESENDS_AFTER_429 = 5;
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
                       const QueryArgs& params, const http::Headers& headers,
                       const RequestLimits& limits = {});
  Cache::Value get(std::string_view path, const QueryArgs& params = {},
                   const http::Headers& headers = {}, bool ignore_cache = false,
                   const RequestLimits& limits = {});
  // The same as `get`, for an answer that its caller parses itself from the JSON text: the
  // text (from the shared cache or the service) goes to `read`, which may throw for a text it
  // refuses. The cache stores the text, and only once `read` has accepted it.
  void get_text(std::string_view path, const QueryArgs& params,
                const std::function<void(const Cache::Text&)>& read,
                const http::Headers& headers = {}, bool ignore_cache = false,
                const RequestLimits& limits = {});

 private:
  struct Prepared;

  Prepared prepare(std::string_view method, std::string_view path, bool ignore_cache,
                   const QueryArgs& params, const http::Headers& headers,
                   const RequestLimits& limits) const;
  // Sends the request and answers its response; HttpStatusError for 400 to 599.
  http::Response fetch(const Prepared& prepared);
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
// The same for a value given as its (valid) JSON text.
bool isEmptyJsonText(std::string_view json);

}  // namespace velorin::apiclient
