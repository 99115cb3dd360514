/*
 * Keeps a category's emote codes and its recorded ranges under one mutex, and answers whether chat
 * text contains one of the codes. A word is tested against a small bit filter first and looked up
 * in the hash set only if it passes. The filter must cover every code in the set, so each change
 * to the set updates both in the same hold of the lock. Slower work, such as building a new set or
 * sorting, is done outside the lock on local data.
 */
#include "models/category.h"

#include <algorithm>
#include <utility>

#include "common/console.h"
#include "common/unicode.h"

namespace velorin::models {

Category::Category(std::string type, ChannelId channelId)
    : _type(std::move(type)), _channelId(channelId) {}

std::string Category::getType() const {
  const std::lock_guard lock(_mutex);
  return _type;
}

void Category::setType(std::string newType) {
  const std::lock_guard lock(_mutex);
  _type = std::move(newType);
}

void Category::addEmote(std::string emote) {
  const std::lock_guard lock(_mutex);
  // The filter reads the code before the next line moves it into the set.
  _filter.add(emote);
  _emotes.insert(std::move(emote));
}

void Category::setEmotes(const std::vector<std::string>& emotes) {
  common::printLine("Set emotes!");
  // Set and filter are built before locking, so a detector waits only for the swap. The old codes
  // end up in `replacement`, which is destroyed after the lock is released because it was declared
  // first.
  EmoteSet replacement(emotes.begin(), emotes.end());
  QuickFilter filter(replacement);
  const std::lock_guard lock(_mutex);
  _emotes.swap(replacement);
  _filter = filter;
}

void Category::clearEmotes() {
  EmoteSet emptied;
  const std::lock_guard lock(_mutex);
  _emotes.swap(emptied);
  // Filter bits are shared between codes and cannot be taken out singly, so the filter is rebuilt
  // from the now empty set.
  _filter = QuickFilter(_emotes);
}

std::vector<std::string> Category::getEmotes() const {
  const std::lock_guard lock(_mutex);
  return {_emotes.begin(), _emotes.end()};
}

std::vector<std::string> Category::getSortedEmotes() const {
  auto codes = getEmotes();
  std::vector<std::pair<std::u32string, std::string>> keyed;
  keyed.reserve(codes.size());
  for (auto& code : codes) {
    // The key is made in its own statement because the next one moves the code away.
    auto key = common::lowerCaseKey(code);
    keyed.emplace_back(std::move(key), std::move(code));
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  codes.clear();
  for (auto& entry : keyed)
    codes.push_back(std::move(entry.second));
  return codes;
}

bool Category::checkIfEmoteExists(std::string_view emote) const {
  const std::lock_guard lock(_mutex);
  return contains(emote);
}

bool Category::checkIfAnyWordIsEmote(std::string_view text) const {
  const std::lock_guard lock(_mutex);
  std::size_t pos = 0;
  for (auto word = common::nextWord(text, pos); !word.empty(); word = common::nextWord(text, pos)) {
    if (contains(word)) return true;
  }
  return false;
}

bool Category::contains(std::string_view word) const {
  // A filter miss is final, but a hit is not: with "LUL" and "Kappa" in the set, "Kek" passes on
  // length 3 and first byte K, and only the set rejects it.
  return _filter.mayContain(word) && _emotes.contains(word);
}

void Category::addTimestamp(const common::HighlightRange& range) {
  const std::lock_guard lock(_mutex);
  _timestamps.push_back(range);
}

void Category::replaceLastTimestamp(const common::HighlightRange& range) {
  const std::lock_guard lock(_mutex);
  if (!_timestamps.empty()) _timestamps.pop_back();
  _timestamps.push_back(range);
}

void Category::clearTimestamps() {
  const std::lock_guard lock(_mutex);
  _timestamps.clear();
}

std::vector<common::HighlightRange> Category::getTimestamps() const {
  std::vector<common::HighlightRange> ranges;
  {
    const std::lock_guard lock(_mutex);
    ranges = _timestamps;
  }
  return analysis::distinctSorted(std::move(ranges));
}

Category::QuickFilter::QuickFilter(const EmoteSet& codes) {
  for (const auto& code : codes)
    add(code);
}

void Category::QuickFilter::add(std::string_view code) {
  // For "LUL" this sets length bit 3, and first byte 76 sets bit 12 of `_firstBytes[1]`.
  _lengths |= lengthBit(code);
  const auto byte = firstByte(code);
  _firstBytes[byte / 64] |= std::uint64_t{1} << (byte % 64);
}

bool Category::QuickFilter::mayContain(std::string_view word) const {
  const auto byte = firstByte(word);
  return (_lengths & lengthBit(word)) != 0 &&
         (_firstBytes[byte / 64] & (std::uint64_t{1} << (byte % 64))) != 0;
}

// Lengths from 63 up share the last bit.
std::uint64_t Category::QuickFilter::lengthBit(std::string_view text) {
  // The cap also keeps the shift defined, as shifting a 64-bit value by 64 or more is not.
  return std::uint64_t{1} << std::min<std::size_t>(text.size(), 63);
}

unsigned char Category::QuickFilter::firstByte(std::string_view text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text.front());
}

}  // namespace velorin::models
