#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/category.h"
#include "models/highlight_range.h"

namespace velorin::analysis {

// Finds the stretches of a VOD's chat in which it burst into one category's emotes. Fed the
// chat messages in order, it records each burst that fades out while its emote messages
// made up at least half of the messages counted with it, widened at its start by a lead-in
// and merged with the range recorded before it when the two touch, in the category's range
// list.
//
// Per message it tests the words of the text against the category's emote set in one hold
// of the category's lock, without allocating, and keeps of the message only its cut time
// text; it reads times only where a step needs them.
class BurstDetector {
 public:
  // Reads the emote set of `category` and records its ranges there.
  explicit BurstDetector(models::Category& category) : BurstDetector(category, category) {}
  // Reads the emote set of `emotes` (edits to it reach the detector at once) and records
  // the ranges in `ranges`.
  BurstDetector(const models::Category& emotes, models::RangeSink& ranges)
      : _category(emotes), _ranges(ranges) {}

  // Runs one message through the detector. False when a time text that the message needs
  // (its own as an emote message, or the previous message's in an open burst) does not read
  // as a date and time; the detector cannot go on then and `failure()` names the text.
  [[nodiscard]] bool handle(std::string_view createdAt, std::string_view body);

  const std::string& failure() const { return _failure; }

 private:
  // The cut time text of the previous message, in a fixed buffer. A cut text too long for
  // it can never be a valid time, so only its beginning is kept, for the failure message.
  class CutTimeText {
   public:
    void assign(std::string_view cut);
    void clear() { _present = false; }
    bool present() const { return _present; }
    std::optional<models::LocalTime> parse() const;
    std::string describe() const;

   private:
    static constexpr std::size_t kCapacity = 32;
    std::array<char, kCapacity> _chars{};
    std::uint8_t _size = 0;
    bool _cutShort = false;
    bool _present = false;
  };

  bool handleEmoteMessage(std::string_view createdAt, std::string_view cut);
  void closeBurst();
  void record(models::HighlightRange range);
  void reset();
  bool fail(std::string_view timeText);

  const models::Category& _category;
  models::RangeSink& _ranges;
  std::optional<models::LocalTime> _startTime;
  models::LocalTime _endTime{};
  std::optional<models::HighlightRange> _previousRange;
  int _confidence = 100;
  std::int64_t _emoteCount = 0;
  std::int64_t _totalCount = 0;
  CutTimeText _prevStrippedTime;
  std::string _failure;
};

}  // namespace velorin::analysis
