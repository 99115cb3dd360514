#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace velorin::common {

// Maps kept as vectors of (key, value) pairs, in the order their keys were first entered:
// the registry lists channels in registration order and processing sets in the order their
// channels first had one.
template <typename Key, typename T>
using OrderedEntries = std::vector<std::pair<Key, T>>;

template <typename Key, typename T>
const T* findEntry(const OrderedEntries<Key, T>& entries, const Key& key) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&key](const auto& entry) { return entry.first == key; });
  return found == entries.end() ? nullptr : &found->second;
}

template <typename Key, typename T>
T* findEntry(OrderedEntries<Key, T>& entries, const Key& key) {
  return const_cast<T*>(findEntry(std::as_const(entries), key));
}

// The entry of `key`, appended empty when there is none.
template <typename Key, typename T>
T& entryFor(OrderedEntries<Key, T>& entries, const Key& key) {
  if (auto* entry = findEntry(entries, key)) return *entry;
  return entries.emplace_back(key, T{}).second;
}

// Replaces the entry of `key` in place, or appends one.
template <typename Key, typename T>
void storeInOrder(OrderedEntries<Key, T>& entries, const Key& key, T value) {
  entryFor(entries, key) = std::move(value);
}

// Removes the entry of `key`; false when there was none.
template <typename Key, typename T>
bool eraseEntry(OrderedEntries<Key, T>& entries, const Key& key) {
  return std::erase_if(entries, [&key](const auto& entry) { return entry.first == key; }) > 0;
}

}  // namespace velorin::common
