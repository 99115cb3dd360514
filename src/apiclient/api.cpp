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
  return std::max<std::size_t>(body.size() * 3, 1024);
}

Cache::Value parseCounted(const std::string& body) {
  const auto [storage, arena] = JsonArena::make(arenaSize(body));
  auto value = std::make_shared<const boost::json::value>(boost::json::parse(body, storage));
  arena->share();
  return value;
}

// An answer whose values refer to its arena through a plain pointer, so that building them
// counts no references and dropping them walks nothing: the arena is freed whole.
class BorrowedAnswer {
 public:
  explicit BorrowedAnswer(const std::string& body)
      : _arena(arenaSize(body)), _value(boost::json::parse(body, &_arena)) {
    _arena.seal();
  }

  const boost::json::value& value() const { return _value; }

 private:
  JsonArena _arena;
  boost::json::value _value;
};

Cache::Value parseBorrowed(const std::string& body) {
  auto answer = std::make_shared<const BorrowedAnswer>(body);
  const boost::json::value* value = &answer->value();
  return Cache::Value(std::move(answer), value);
}

}  // namespace

Cache::Value parseAnswer(const std::string& body, AnswerMemory memory) {
  return memory == AnswerMemory::borrowed ? parseBorrowed(body) : parseCounted(body);
}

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

API::API(std::string base_url_, std::optional<std::string> client_id_, APIOptions options)
    : base_url(std::move(base_url_)),
      client_id(std::move(client_id_)),
      client_secret(std::move(options.client_secret)),
      use_cache(options.use_cache),
      request_rate(options.request_rate),
      bearer_token(std::move(options.bearer_token)),
      handle_rate_limit(options.handle_rate_limit),
      cache_duration(options.cache_duration),
      answer_memory(options.answer_memory),
      _client(std::move(options.http)),
      _timing(std::move(options.timing)) {
  const std::int64_t points = nonEmpty(bearer_token) ? POINTS_WITH_TOKEN : POINTS_WITHOUT_TOKEN;
  _rate_limit = RateLimit{points, points, 0};
}

RateLimit API::rate_limit() const {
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
  const auto wait = waitNeeded();
  if (wait) sleep(*wait);
  return wait.has_value();
}

void API::_set_rate_limit(const http::Response& answer) {
  if (!answer.headers.contains("Ratelimit-Limit")) return;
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
  for (;;) {
    http::Response answer = _client.send(request);
    _set_rate_limit(answer);
    if (answer.status != 429 || !handle_rate_limit) return answer;
    if (!_handle_rate_limit()) sleep(RESEND_PAUSE);
  }
}

Cache::Value API::request(std::string_view method, std::string_view path, bool ignore_cache,
                          const QueryArgs& params, const http::Headers& headers) {
  http::Request request;
  request.method = std::string(method);
  request.url = _url(path);
  request.query = params.pairs();
  request.headers = headers;
  const std::string fullUrl = request.fullUrl();
  const std::string cacheKey = fmt::format("{}:{}", method, fullUrl);
  const bool cached = use_cache && !ignore_cache;

  if (cached) {
    if (auto hit = SHARED_CACHE.get(cacheKey); hit && !isEmptyValue(*hit)) return hit;
  }
  const http::Response answer = sendObservingRateLimit(request);
  if (answer.status >= 400 && answer.status <= 599) {
    throw HttpStatusError(answer.status, fmt::format("HTTP status {} for {} {}", answer.status,
                                                     method, http::addressForMessages(fullUrl)));
  }
  Cache::Value value = parseAnswer(answer.body, answer_memory);
  if (cached) SHARED_CACHE.set(cacheKey, value, cache_duration);
  return value;
}

Cache::Value API::get(std::string_view path, const QueryArgs& params, const http::Headers& headers,
                      bool ignore_cache) {
  return request("GET", path, ignore_cache, params, _headers(headers));
}

}  // namespace velorin::apiclient
