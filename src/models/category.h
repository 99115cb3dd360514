#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/emote_category.h"
#include "analysis/range_list.h"
#include "common/channel_id.h"
#include "common/highlight_range.h"

namespace velorin::models {

using common::ChannelId;

// An emote category: one named kind of chat reaction in a channel (say, laughter), defined
// by a set of emote codes, together with the highlight ranges that a burst detector has
// found for it.
//
// One lock guards the type name, the emote set and the range list: the detector tests
// emotes and records ranges on its own thread while the category commands change the set.
class Category final : public analysis::EmoteCategory, public analysis::RangeSink {
 public:
  Category(std::string type, ChannelId channelId);
  Category(const Category&) = delete;
  Category& operator=(const Category&) = delete;

  std::string getType() const override;
  void setType(std::string newType);
  ChannelId getChannelId() const { return _channelId; }

  // Adds one code; a code already present changes nothing.
  void addEmote(std::string emote);
  // Prints "Set emotes!" and replaces the whole set in one hold of the lock, so that a
  // detector never sees it half refilled.
  void setEmotes(const std::vector<std::string>& emotes);
  void clearEmotes();
  // The codes, in no order.
  std::vector<std::string> getEmotes() const;
  // The codes sorted by their Unicode lower-case form, compared code point by code point
  // (codes equal but for case come in no set order), as the pages list them.
  std::vector<std::string> getSortedEmotes() const;
  // Exact, case-sensitive membership.
  bool checkIfEmoteExists(std::string_view emote) const;
  // True when at least one word of the text (words being separated by runs of Unicode
  // white space) is a member. One hold of the lock serves all the words of a chat message,
  // which keeps the detector's per-message cost small.
  bool checkIfAnyWordIsEmote(std::string_view text) const override;

  void addTimestamp(const common::HighlightRange& range) override;
  // Removes the last recorded range and appends `range` in one hold of the lock: the
  // detector's merge of a new range into the one it recorded before. With no range
  // recorded it only appends.
  void replaceLastTimestamp(const common::HighlightRange& range) override;
  void clearTimestamps();
  // The distinct recorded ranges, ascending by start and then by end; the stored list,
  // which keeps the order of recording and any duplicates, is not changed.
  std::vector<common::HighlightRange> getTimestamps() const;

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  using EmoteSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

  // A quick negative test ahead of the set: the lengths and first bytes of its codes. Most
  // chat words fail it and are never hashed.
  class QuickFilter {
   public:
    explicit QuickFilter(const EmoteSet& codes);
    void add(std::string_view code);
    bool mayContain(std::string_view word) const;

   private:
    static std::uint64_t lengthBit(std::string_view text);
    static unsigned char firstByte(std::string_view text);

    std::uint64_t _lengths = 0;
    std::uint64_t _firstBytes[4] = {};
  };

  bool contains(std::string_view word) const;  // with the lock held

  mutable std::mutex _mutex;
  std::string _type;
  const ChannelId _channelId;
  EmoteSet _emotes;
  QuickFilter _filter{_emotes};
  std::vector<common::HighlightRange> _timestamps;
};

}  // namespace velorin::models
