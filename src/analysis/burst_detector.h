#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/emote_category.h"
#include "analysis/range_list.h"
#include "common/highlight_range.h"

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
  // Reads the emotes of `category` and records its ranges there.
  template <typename Category>
  requires std::derived_from<Category, EmoteCategory> && std::derived_from<Category, RangeSink>
  explicit BurstDetector(Category& category) : BurstDetector(category, category) {}
  // Reads the emotes of `emotes` (edits to them reach the detector at once) and records
  // the ranges in `ranges`.
  BurstDetector(const EmoteCategory& emotes, RangeSink& ranges)
      : _category(emotes), _ranges(ranges) {}

  // Runs one message through the detector. False when a time text that the message needs
  // (its own as an emote message, or the previous message's in an open burst) does not read
  // as a date and time; the detector cannot go on then and `failure()` names the text.
  [[nodiscard]] bool handle(std::string_view createdAt, std::string_view body);

  const std::string& failure() const { return _failure; }

  // Whether the message last handled uses one of the category's emotes.
  bool tookEmoteMessage() const { return _emoteMessage; }

 private:
  // The cut time text of the previous message, in a fixed buffer. A cut text too long for
  // it can never be a valid time, so only its beginning is kept, for the failure message.
  class CutTimeText {
   public:
    void assign(std::string_view cut);
    void clear() { _present = false; }
    bool present() const { return _present; }
    std::optional<common::LocalTime> parse() const;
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
  void record(common::HighlightRange range);
  void reset();
  bool fail(std::string_view timeText);

  const EmoteCategory& _category;
  RangeSink& _ranges;
  std::optional<common::LocalTime> _startTime;
  common::LocalTime _endTime{};
  std::optional<common::HighlightRange> _previousRange;
  int _confidence = 100;
  std::int64_t _emoteCount = 0;
  std::int64_t _totalCount = 0;
  CutTimeText _prevStrippedTime;
  bool _emoteMessage = false;
  std::string _failure;
};

}  // namespace velorin::analysis
