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
#include <variant>

#include "common/padded_text.h"

namespace velorin::apiclient {

// An in-memory store of JSON values under text keys, each with an expiry instant. A value is
// stored either parsed or as its JSON text (a chat replay page is kept as the page's own
// text, which costs about its size). Values are immutable and shared: `get` and `get_text`
// hand out the stored value itself when it has the form asked for, and otherwise a copy in
// that form; either stays valid for its holders after the entry is replaced or removed. One
// lock guards each whole operation, and the clock is read while it is held. Safe for use
// from several threads at once.
class Cache {
 public:
  using Value = std::shared_ptr<const boost::json::value>;
  using Text = std::shared_ptr<const common::PaddedText>;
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
  // The same as `get`, as the value's JSON text.
  Text get_text(std::string_view key, bool ignore_expiration = false) const;
  // Stores the value with expiry now + `duration` (the default lifetime when none or zero)
  // and returns the expiry.
  Instant set(std::string key, Value value, std::optional<Duration> duration = std::nullopt);
  // Stores a value as its JSON text, which must be valid JSON.
  Instant set(std::string key, Text text, std::optional<Duration> duration = std::nullopt);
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
  using Stored = std::variant<Value, Text>;
  struct Entry {
    Stored value;
    Instant expiration;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  using Store = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

  std::optional<Stored> find(std::string_view key, bool ignore_expiration) const;
  Instant store(std::string key, Stored value, std::optional<Duration> duration);
  void dropExpired(Instant now);

  const Duration _duration;
  const Clock _clock;
  mutable std::mutex _mutex;
  Store _store;
  // Entries stored since expired ones were last dropped.
  std::size_t _setsSinceSweep = 0;
};

}  // namespace velorin::apiclient
