#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace velorin::common {

struct TextBlock;

// An immutable text followed by PADDING readable bytes, so that a parser may read past its
// end in wide loads; the first of them is a zero, which no JSON token starts with, so that
// a parser walking off a text whose brackets do not close stops there. Its memory comes from large
// blocks that the kernel fills in one call (in huge pages where it can), ahead of need on a thread
// of their own, and that are reused once every text in them is gone: texts kept for a long time
// (chat replay pages in the response cache) then cost about their own size, and filling them costs
// no page fault per 4 KB. Shared across threads as shared_ptr<const PaddedText>.
class PaddedText {
 public:
  static constexpr std::size_t PADDING = 64;

  // A copy of `text`.
  static std::shared_ptr<const PaddedText> copy(std::string_view text);

  // Made by PaddedTextBuilder, which hands over the memory.
  PaddedText(TextBlock* block, char* data, std::size_t size, std::size_t capacity)
      : _block(block), _data(data), _size(size), _capacity(capacity) {}
  ~PaddedText();
  PaddedText(const PaddedText&) = delete;
  PaddedText& operator=(const PaddedText&) = delete;

  std::string_view view() const { return {_data, _size}; }
  const char* data() const { return _data; }
  std::size_t size() const { return _size; }
  // Bytes that may be read from data(): at least size() + PADDING.
  std::size_t capacity() const { return _capacity; }

 private:
  TextBlock* _block;
  char* _data;
  std::size_t _size;
  std::size_t _capacity;
};

// Collects a text as it arrives (an answer's body) into block memory, sized from the
// expected length when known, and hands it over as a PaddedText.
class PaddedTextBuilder {
 public:
  PaddedTextBuilder() = default;
  ~PaddedTextBuilder();
  PaddedTextBuilder(const PaddedTextBuilder&) = delete;
  PaddedTextBuilder& operator=(const PaddedTextBuilder&) = delete;

  // Makes room for a text of `size` bytes in all.
  void reserve(std::size_t size);
  void append(std::string_view part);
  void clear() { _size = 0; }
  std::size_t size() const { return _size; }
  // The text so far; the builder is empty afterwards.
  std::shared_ptr<const PaddedText> finish();

 private:
  void release();

  TextBlock* _block = nullptr;
  char* _data = nullptr;
  std::size_t _size = 0;
  std::size_t _capacity = 0;  // without the padding
};

}  // namespace velorin::common
