/*
 * Sends HTTP requests and returns parsed JSON or raw text, with a response cache and rate-limit
 * handling around the sending. Both get() and get_text() prepare a request with its cache key, try
 * the cache, and on a miss go through fetch(), which throws on error statuses and so keeps those
 * answers out of the cache. Answers update the rate-limit record, which is consulted for a wait
 * before the next send. That record has its own mutex, which is not held while sending or
 * sleeping.
 */
#include "apiclient/api.h"

#include <fmt/format.h>
#include <boost/json/parse.hpp>
#include <thread>

#include "apiclient/errors.h"
#include "apiclient/json_arena.h"
#include "common/text.h"

namespace velorin::apiclient {

namespace {

bool nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

std::optional<std::int64_t> decimal(std::optional<std::string_view> text) {
  return text ? common::parseWholeNumber(*text) : std::nullopt;
}

// Answers are parsed into one arena sized for them: a page is parsed once, shared read-only
// (with the cache, too) and freed whole. Parsed JSON takes about three times the size of
// its text (a chat replay page 2.8 times).
std::size_t arenaSize(const std::string& body) {
  // A body of 1000 bytes gets 3000; one of 100 bytes gets the floor of 1024 instead of 300.
  return std::max<std::size_t>(body.size() * 3, 1024);
}

// Every value keeps the arena alive, so values copied out of an answer stay valid on their
// own, whatever storage the copy uses.
Cache::Value parseJson(const std::string& body) {
  const auto [storage, arena] = JsonArena::make(arenaSize(body));
  auto value = std::make_shared<const boost::json::value>(boost::json::parse(body, storage));
  // Comes after the parse, when nothing more is built in the arena, and before the value reaches
  // other holders.
  arena->share();
  return value;
}

}  // namespace

// Zero and false count as empty, just like null, "" and {}. request() uses this to pass over a
// cached answer and ask again, so a wider test costs more requests and a narrower one serves empty
// answers from the cache.
bool isEmptyValue(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      return true;
    case boost::json::kind::bool_:
      return !value.get_bool();
    case boost::json::kind::int64:
      return value.get_int64() == 0;
    case boost::json::kind::uint64:
      return value.get_uint64() == 0;
    case boost::json::kind::double_:
      return value.get_double() == 0.0;
    case boost::json::kind::string:
      return value.get_string().empty();
    case boost::json::kind::array:
      return value.get_array().empty();
    case boost::json::kind::object:
      return value.get_object().empty();
  }
  return true;
}

bool isEmptyJsonText(std::string_view json) {
  const auto first = json.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return true;
  const char opening = json[first];
  if (opening == '{' || opening == '[') {
    const auto next = json.find_first_not_of(" \t\r\n", first + 1);
    // The first two non-blank characters settle it: "{ }" is empty, "[1]" is not, and a long
    // answer need not be parsed. Text that ends right after the opening bracket counts as not
    // empty.
    return next != std::string_view::npos && json[next] == (opening == '{' ? '}' : ']');
  }
  // A scalar is short: parsed, it answers as any value.
  return isEmptyValue(boost::json::parse(json));
}

API::API(std::string base_url_, std::optional<std::string> client_id_, APIOptions options)
    : base_url(std::move(base_url_)),
      client_id(std::move(client_id_)),
      client_secret(std::move(options.client_secret)),
      use_cache(options.use_cache),
      request_rate(options.request_rate),
      bearer_token(std::move(options.bearer_token)),
      handle_rate_limit(options.handle_rate_limit),
      cache_duration(options.cache_duration),
      _client(std::move(options.http)),
      _timing(std::move(options.timing)) {
  // Reads the member, as options.bearer_token has been moved from by now. With remaining equal to
  // points the first request goes out without a wait, and the reset of 0 plays no part until
  // remaining is 0.
  const std::int64_t points = nonEmpty(bearer_token) ? POINTS_WITH_TOKEN : POINTS_WITHOUT_TOKEN;
  _rate_limit = RateLimit{points, points, 0};
}

RateLimit API::rate_limit() const {
  // Copies the record under the lock, so its three fields belong together even while another
  // thread stores an answer's headers.
  const std::lock_guard lock(_rate_limit_mutex);
  return _rate_limit;
}

http::Headers API::_headers(const http::Headers& custom) const {
  http::Headers headers;
  if (nonEmpty(client_id)) headers.set("Client-ID", *client_id);
  if (nonEmpty(bearer_token)) headers.set("Authorization", *bearer_token);
  for (const auto& [name, value] : custom)
    headers.set(name, value);
  return headers;
}

std::string API::_url(std::string_view path) const {
  std::string_view base = base_url;
  // Slashes are trimmed on both sides so that exactly one joins them: base "host/api//" and path
  // "/users" give "host/api/users".
  while (base.ends_with('/'))
    base.remove_suffix(1);
  while (path.starts_with('/'))
    path.remove_prefix(1);
  return fmt::format("{}/{}", base, http::encodePath(path));
}

void API::flush_cache() {
  SHARED_CACHE.flush();
}

std::optional<std::chrono::duration<double>> API::waitNeeded() const {
  if (!handle_rate_limit) return std::nullopt;
  const std::lock_guard lock(_rate_limit_mutex);
  if (_rate_limit.remaining != 0) return std::nullopt;
  // The reset is a count of seconds since the clock's epoch. One already past gives a negative
  // difference, which the clamp lifts to MIN_WAIT; one far ahead is cut to MAX_WAIT, so sending
  // may resume before the reset.
  const std::chrono::duration<double> untilReset =
      std::chrono::system_clock::time_point(std::chrono::seconds(_rate_limit.reset)) -
      _timing.now();
  return std::clamp<std::chrono::duration<double>>(untilReset, MIN_WAIT, MAX_WAIT);
}

void API::sleep(std::chrono::duration<double> time) const {
  if (_timing.sleep) {
    _timing.sleep(time);
  } else {
    std::this_thread::sleep_for(time);
  }
}

bool API::_handle_rate_limit() {
  // waitNeeded() has released the mutex by the time it returns, so other threads can use the
  // record during the sleep. The result tells the caller whether there was a wait.
  const auto wait = waitNeeded();
  if (wait) sleep(*wait);
  return wait.has_value();
}

void API::_set_rate_limit(const http::Response& answer) {
  if (!answer.headers.contains("Ratelimit-Limit")) {
    // An answer given without the headers says nothing about points, but it was given: a
    // zero left by an earlier answer would otherwise make every later request wait.
    if (answer.status == 429) return;
    const std::lock_guard lock(_rate_limit_mutex);
    // With points 30 and remaining 0 this sets remaining to 30, and waitNeeded() lets the next
    // request through.
    if (_rate_limit.remaining == 0) _rate_limit.remaining = _rate_limit.points;
    return;
  }
  // A header that is missing or not a decimal integer leaves its field as it was.
  const auto points = decimal(answer.headers.find("Ratelimit-Limit"));
  const auto remaining = decimal(answer.headers.find("Ratelimit-Remaining"));
  const auto reset = decimal(answer.headers.find("Ratelimit-Reset"));
  const std::lock_guard lock(_rate_limit_mutex);
  if (points) _rate_limit.points = *points;
  if (remaining) _rate_limit.remaining = *remaining;
  if (reset) _rate_limit.reset = *reset;
}

http::Response API::sendObservingRateLimit(const http::Request& request) {
  _handle_rate_limit();
  for (int resends = 0;; ++resends) {
    http::Response answer = _client.send(request);
    _set_rate_limit(answer);
    // After the last re-send the 429 stands, and becomes an HttpStatusError.
    if (answer.status != 429 || !handle_rate_limit || resends == MAX_RESENDS_AFTER_429)
      return answer;
    // handle_rate_limit is on at this point, so no wait means the record still shows points left
    // in spite of the 429. The fixed pause then keeps the request from going out again at once.
    if (!_handle_rate_limit()) sleep(RESEND_PAUSE);
  }
}

// A request as it goes out, and where its answer is kept.
struct API::Prepared {
  http::Request request;
  std::string fullUrl;
  std::string cacheKey;
  bool cached = false;
};

API::Prepared API::prepare(std::string_view method, std::string_view path, bool ignore_cache,
                           const QueryArgs& params, const http::Headers& headers,
                           const RequestLimits& limits) const {
  Prepared prepared;
  prepared.request.method = std::string(method);
  prepared.request.url = _url(path);
  prepared.request.query = params.pairs();
  prepared.request.headers = headers;
  prepared.request.timeouts = limits.timeouts;
  prepared.request.cancelled = limits.cancelled;
  prepared.fullUrl = prepared.request.fullUrl();
  prepared.cacheKey = fmt::format("{}:{}", method, prepared.fullUrl);
  // Rules both directions: with ignore_cache a kept answer is not read and the new one is not
  // stored.
  prepared.cached = use_cache && !ignore_cache;
  return prepared;
}

http::Response API::fetch(const Prepared& prepared) {
  http::Response answer = sendObservingRateLimit(prepared.request);
  if (answer.status >= 400 && answer.status <= 599) {
    throw HttpStatusError(answer.status, fmt::format("HTTP status {} for {} {}", answer.status,
                                                     prepared.request.method,
                                                     http::addressForMessages(prepared.fullUrl)));
  }
  return answer;
}

Cache::Value API::request(std::string_view method, std::string_view path, bool ignore_cache,
                          const QueryArgs& params, const http::Headers& headers,
                          const RequestLimits& limits) {
  const Prepared prepared = prepare(method, path, ignore_cache, params, headers, limits);
  if (prepared.cached) {
    // An empty hit is treated as a miss, and the fresh answer then replaces it under the same key.
    if (auto hit = SHARED_CACHE.get(prepared.cacheKey); hit && !isEmptyValue(*hit)) return hit;
  }
  const http::Response answer = fetch(prepared);
  Cache::Value value = parseJson(answer.body);
  // Comes after the parse, so a body that is not valid JSON throws first and is not kept.
  if (prepared.cached) SHARED_CACHE.set(prepared.cacheKey, value, cache_duration);
  return value;
}

void API::get_text(std::string_view path, const QueryArgs& params,
                   const std::function<void(const Cache::Text&)>& read,
                   const http::Headers& headers, bool ignore_cache, const RequestLimits& limits) {
  Prepared prepared = prepare("GET", path, ignore_cache, params, _headers(headers), limits);
  if (prepared.cached) {
    if (auto hit = SHARED_CACHE.get_text(prepared.cacheKey); hit && !isEmptyJsonText(hit->view())) {
      return read(hit);
    }
  }
  prepared.request.padded_body = true;
  Cache::Text text = fetch(prepared).text;
  // Runs before the text is stored: if it throws, nothing is cached and the next call fetches
  // again. The text can be moved into the cache only afterwards.
  read(text);
  if (prepared.cached) SHARED_CACHE.set(prepared.cacheKey, std::move(text), cache_duration);
}

Cache::Value API::get(std::string_view path, const QueryArgs& params, const http::Headers& headers,
                      bool ignore_cache, const RequestLimits& limits) {
  // The client's id and token are added here; request() sends the headers just as it is given
  // them.
  return request("GET", path, ignore_cache, params, _headers(headers), limits);
}

}  // namespace velorin::apiclient
