/*
 * Keeps JSON values in a hash map until their expiry, in whichever form they were stored. Both
 * getters go through one locked lookup that copies out a shared pointer, then convert the form
 * after the lock is released. Both setters go through one locked insert that also decides when to
 * sweep. Reads never erase, so an expired entry stays in the map, visible to `has` and to reads
 * that ignore expiry, until a sweep, a removal or a replacement.
 */
#include "apiclient/cache.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <ctime>

namespace velorin::apiclient {

namespace {

// Expired entries are dropped once the number of entries stored since the last sweep
// reaches the store's size (at least this many), so sweeping costs constant time per `set`
// on average and the store holds no more than about twice its live entries.
constexpr std::size_t MIN_SETS_BETWEEN_SWEEPS = 64;

}  // namespace

Cache::Instant Cache::localNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  const auto sinceEpoch = std::chrono::duration_cast<Duration>(now.time_since_epoch());
  // Shifts the UTC count by the zone's offset: 12:00 UTC with an offset of 3600 s becomes 13:00.
  return Instant(sinceEpoch + std::chrono::seconds(local.tm_gmtoff));
}

Cache::Cache(std::optional<Duration> duration, Clock clock)
    : _duration(duration && duration->count() != 0 ? *duration : DEFAULT_DURATION),
      _clock(std::move(clock)) {}

std::optional<Cache::Stored> Cache::find(std::string_view key, bool ignore_expiration) const {
  const std::lock_guard lock(_mutex);
  const auto it = _store.find(key);
  if (it == _store.end()) return std::nullopt;
  // The comparison is strict, so an entry is still served at the exact instant of its expiry.
  if (!ignore_expiration && it->second.expiration < _clock()) return std::nullopt;
  return it->second.value;
}

Cache::Value Cache::get(std::string_view key, bool ignore_expiration) const {
  const auto found = find(key, ignore_expiration);
  if (!found) return nullptr;
  if (const auto* value = std::get_if<Value>(&*found)) return *value;
  // Parsed outside the lock: a copy of the stored text's value.
  const Text& text = std::get<Text>(*found);
  // The parsed value is not put back into the store, so each such call parses again. A stored null
  // pointer looks like a miss.
  return text ? std::make_shared<const boost::json::value>(boost::json::parse(text->view()))
              : nullptr;
}

Cache::Text Cache::get_text(std::string_view key, bool ignore_expiration) const {
  const auto found = find(key, ignore_expiration);
  if (!found) return nullptr;
  if (const auto* text = std::get_if<Text>(&*found)) return *text;
  const Value& value = std::get<Value>(*found);
  return value ? common::PaddedText::copy(boost::json::serialize(*value)) : nullptr;
}

Cache::Instant Cache::set(std::string key, Value value, std::optional<Duration> duration) {
  return store(std::move(key), std::move(value), duration);
}

Cache::Instant Cache::set(std::string key, Text text, std::optional<Duration> duration) {
  return store(std::move(key), std::move(text), duration);
}

Cache::Instant Cache::store(std::string key, Stored value, std::optional<Duration> duration) {
  const std::lock_guard lock(_mutex);
  const Instant now = _clock();
  // A negative duration is kept as given, which stores an entry that has already expired.
  const Instant expiration = now + (duration && duration->count() != 0 ? *duration : _duration);
  // Replacing a key counts too. With 10 entries the 64th store sweeps; with 1000, the 1000th.
  // Sweeping before the insert spares the new entry.
  if (++_setsSinceSweep >= std::max(MIN_SETS_BETWEEN_SWEEPS, _store.size())) dropExpired(now);
  _store.insert_or_assign(std::move(key), Entry{std::move(value), expiration});
  return expiration;
}

bool Cache::has(std::string_view key) const {
  const std::lock_guard lock(_mutex);
  return _store.find(key) != _store.end();
}

bool Cache::expired(std::string_view key) const {
  const std::lock_guard lock(_mutex);
  const auto it = _store.find(key);
  return it != _store.end() && it->second.expiration < _clock();
}

void Cache::set_expiration(std::string_view key, Instant expiration) {
  const std::lock_guard lock(_mutex);
  const auto it = _store.find(key);
  if (it != _store.end()) it->second.expiration = expiration;
}

std::optional<Cache::Instant> Cache::extend(std::string_view key, Duration duration) {
  const std::lock_guard lock(_mutex);
  const auto it = _store.find(key);
  if (it == _store.end()) return std::nullopt;
  // Counts from the old expiry, not from now: an entry that expired 5 minutes ago, extended by 10,
  // lives 5 minutes more.
  it->second.expiration += duration;
  return it->second.expiration;
}

void Cache::flush() {
  const std::lock_guard lock(_mutex);
  _store.clear();
  _setsSinceSweep = 0;
}

void Cache::remove(std::string_view key) {
  const std::lock_guard lock(_mutex);
  const auto it = _store.find(key);
  if (it != _store.end()) _store.erase(it);
}

void Cache::clean() {
  const std::lock_guard lock(_mutex);
  dropExpired(_clock());
}

// The caller must hold the lock, which is not recursive, so this takes none itself.
void Cache::dropExpired(Instant now) {
  std::erase_if(_store, [now](const auto& item) { return item.second.expiration < now; });
  _setsSinceSweep = 0;
}

}  // namespace velorin::apiclient
