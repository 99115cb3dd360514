#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velorin::apiclient {

// An in-memory store of JSON values under text keys, each with an expiry instant. Values are
// immutable and shared: `get` hands out the stored value itself, which stays valid for its
// holders after the entry is replaced or removed. One lock guards each whole operation, and
// the clock is read while it is held. Safe for use from several threads at once.
class Cache {
 public:
  using Value = std::shared_ptr<const boost::json::value>;
  using Duration = std::chrono::microseconds;
  // Local wall-clock date and time without a time zone.
  using Instant = std::chrono::local_time<std::chrono::microseconds>;
  using Clock = std::function<Instant()>;

  static constexpr Duration DEFAULT_DURATION = std::chrono::minutes(30);

  // The local wall-clock time now, to the microsecond.
  static Instant localNow();

  // `duration` is the default lifetime of entries: 30 minutes when none or zero is given.
  explicit Cache(std::optional<Duration> duration = std::nullopt, Clock clock = &localNow);

  // The value when the key is present and not expired (or `ignore_expiration`); else null.
  Value get(std::string_view key, bool ignore_expiration = false) const;
  // Stores the value with expiry now + `duration` (the default lifetime when none or zero)
  // and returns the expiry.
  Instant set(std::string key, Value value, std::optional<Duration> duration = std::nullopt);
  bool has(std::string_view key) const;
  // True when the entry exists and its expiry lies strictly before now.
  bool expired(std::string_view key) const;
  void set_expiration(std::string_view key, Instant expiration);
  // Moves the expiry of an existing entry by `duration`; nothing for an absent key.
  std::optional<Instant> extend(std::string_view key, Duration duration);
  void flush();
  void remove(std::string_view key);
  // Removes every expired entry.
  void clean();

 private:
  struct Entry {
    Value value;
    Instant expiration;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  using Store = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

  void dropExpired(Instant now);

  const Duration _duration;
  const Clock _clock;
  mutable std::mutex _mutex;
  Store _store;
  // Entries stored since expired ones were last dropped.
  std::size_t _setsSinceSweep = 0;
};

}  // namespace velorin::apiclient
