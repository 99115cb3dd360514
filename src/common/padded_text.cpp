#include "common/padded_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VELORIN_POISON(data, size) ASAN_POISON_MEMORY_REGION(data, size)
#define VELORIN_UNPOISON(data, size) ASAN_UNPOISON_MEMORY_REGION(data, size)
#else
#define VELORIN_POISON(data, size) ((void)(data), (void)(size))
#define VELORIN_UNPOISON(data, size) ((void)(data), (void)(size))
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace velorin::common {

namespace {

constexpr std::size_t SMALL_PAGE = 4096;
constexpr std::size_t HUGE_PAGE = 2 << 20;
// One huge page: the block filled ahead and the unused end of the current one are the memory
// that texts do not use, so smaller blocks keep it small.
constexpr std::size_t BLOCK_SIZE = HUGE_PAGE;
// Larger texts get a mapping of their own, so a block never leaves more than this unused at
// its end.
constexpr std::size_t LARGEST_IN_BLOCK = BLOCK_SIZE / 8;
// Emptied blocks kept for reuse (filled memory that costs nothing to use again).
constexpr std::size_t KEPT_FREE_BLOCKS = 4;
// Blocks kept filled ahead of need: the kernel zeroes a new block's memory, a millisecond or
// more, which a thread of their own does instead of the thread that receives an answer.
constexpr std::size_t READY_AHEAD = 1;
constexpr std::size_t ALIGNMENT = 64;
// Room for a text whose length is not announced; it grows by doubling.
constexpr std::size_t FIRST_GUESS = 64 * 1024;

constexpr std::size_t roundUp(std::size_t size, std::size_t to) {
  return (size + to - 1) / to * to;
}

// `size` bytes of memory that the kernel has filled already, aligned to a huge page when
// `huge` (the start of a block must be aligned for the kernel to back it with huge pages).
char* mapFilled(std::size_t size, bool huge) {
  const std::size_t alignment = huge ? HUGE_PAGE : SMALL_PAGE;
  const std::size_t mapped = size + alignment - SMALL_PAGE;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const auto aligned = roundUp(start, alignment);
  if (aligned > start) ::munmap(raw, aligned - start);
  if (start + mapped > aligned + size)
    ::munmap(reinterpret_cast<void*>(aligned + size), start + mapped - (aligned + size));
  char* data = reinterpret_cast<char*>(aligned);
  if (huge) ::madvise(data, size, MADV_HUGEPAGE);
  // One call fills the whole range, far cheaper than a page fault per 4 KB on first touch.
  // Where the kernel cannot, the pages are filled on first touch instead.
  ::madvise(data, size, MADV_POPULATE_WRITE);
  return data;
}

}  // namespace

// The header at the start of each mapping that texts are carved from: a shared block, or a
// mapping of its own for one large text.
struct TextBlock {
  static constexpr std::size_t HEADER = roundUp(sizeof(std::size_t) * 4, ALIGNMENT);

  TextBlock(std::size_t size_, bool own_) : size(size_), own(own_) {}

  char* base() { return reinterpret_cast<char*>(this); }
  std::size_t room() const { return size - used; }

  std::size_t size;
  std::size_t used = HEADER;
  std::size_t live = 0;  // texts in the block
  bool own;              // a mapping of one text's own
};

namespace {

TextBlock* newBlock(std::size_t size, bool own) {
  char* memory = mapFilled(size, !own);
  auto* block = new (memory) TextBlock(size, own);
  VELORIN_POISON(memory + TextBlock::HEADER, size - TextBlock::HEADER);
  return block;
}

void unmap(TextBlock* block) {
  const std::size_t size = block->size;
  VELORIN_UNPOISON(block->base(), size);
  ::munmap(block->base(), size);
}

struct Allocation {
  TextBlock* block;
  char* data;
  std::size_t size;
};

// Every PaddedText's memory. One lock guards the blocks; it is taken once per text and never
// held while a block is mapped and filled.
class TextBlocks {
 public:
  Allocation allocate(std::size_t bytes) {
    bytes = roundUp(bytes, ALIGNMENT);
    if (bytes > LARGEST_IN_BLOCK) {
      const std::size_t size = roundUp(bytes + TextBlock::HEADER, SMALL_PAGE);
      TextBlock* block = newBlock(size, /*own=*/true);
      block->used = size;
      block->live = 1;
      char* data = block->base() + TextBlock::HEADER;
      VELORIN_UNPOISON(data, size - TextBlock::HEADER);
      return {block, data, size - TextBlock::HEADER};
    }
    std::unique_lock lock(_mutex);
    while (_current == nullptr || _current->room() < bytes) {
      if (_free.empty()) {
        lock.unlock();
        TextBlock* fresh = newBlock(BLOCK_SIZE, /*own=*/false);
        lock.lock();
        _free.push_back(fresh);
      }
      startBlock();
    }
    char* data = _current->base() + _current->used;
    _current->used += bytes;
    ++_current->live;
    VELORIN_UNPOISON(data, bytes);
    return {_current, data, bytes};
  }

  // Gives the end of an allocation that a text did not need back to its block, when it is
  // the block's latest. Returns the size the allocation keeps.
  std::size_t shrink(const Allocation& allocation, std::size_t bytes) {
    bytes = roundUp(bytes, ALIGNMENT);
    if (allocation.block->own || bytes >= allocation.size) return allocation.size;
    const std::lock_guard lock(_mutex);
    TextBlock* block = allocation.block;
    if (allocation.data + allocation.size != block->base() + block->used) return allocation.size;
    block->used -= allocation.size - bytes;
    VELORIN_POISON(allocation.data + bytes, allocation.size - bytes);
    return bytes;
  }

  void release(const Allocation& allocation) {
    TextBlock* block = allocation.block;
    if (block->own) return unmap(block);
    VELORIN_POISON(allocation.data, allocation.size);
    const std::lock_guard lock(_mutex);
    if (--block->live > 0) return;
    block->used = TextBlock::HEADER;
    if (block != _current) keepOrUnmap(block);
  }

 private:
  // Makes a free block the current one; there must be one.
  void startBlock() {
    // The current block stays alive until its last text goes (release keeps or unmaps it).
    if (_current != nullptr && _current->live == 0) keepOrUnmap(_current);
    _current = _free.back();
    _free.pop_back();
    if (_free.size() < READY_AHEAD) fillAhead();
  }

  void fillAhead() {
    if (!_fillerStarted) {
      _fillerStarted = true;
      // Runs as long as the process: the blocks are never destroyed.
      std::thread([this] { fill(); }).detach();
    }
    _wanted.notify_one();
  }

  // The filler's loop. When the memory cannot be had, it ends; allocations then map
  // their blocks themselves and report the failure.
  void fill() {
    std::unique_lock lock(_mutex);
    for (;;) {
      _wanted.wait(lock, [this] { return _free.size() < READY_AHEAD; });
      lock.unlock();
      TextBlock* fresh = nullptr;
      try {
        fresh = newBlock(BLOCK_SIZE, /*own=*/false);
      } catch (const std::bad_alloc&) {
        return;
      }
      lock.lock();
      keepOrUnmap(fresh);
    }
  }

  void keepOrUnmap(TextBlock* block) {
    if (_free.size() < KEPT_FREE_BLOCKS) {
      _free.push_back(block);
    } else {
      unmap(block);
    }
  }

  std::mutex _mutex;
  std::condition_variable _wanted;
  bool _fillerStarted = false;
  TextBlock* _current = nullptr;
  std::vector<TextBlock*> _free;  // emptied or filled ahead
};

// Never destroyed: texts held by other static objects (the response cache) may be released
// after the statics of this file would have gone.
TextBlocks& blocks() {
  static union Holder {
    Holder() : value() {}
    ~Holder() {}
    TextBlocks value;
  } holder;
  return holder.value;
}

}  // namespace

std::shared_ptr<const PaddedText> PaddedText::copy(std::string_view text) {
  PaddedTextBuilder builder;
  builder.reserve(text.size());
  builder.append(text);
  return builder.finish();
}

PaddedText::~PaddedText() {
  blocks().release({_block, _data, _capacity});
}

PaddedTextBuilder::~PaddedTextBuilder() {
  release();
}

void PaddedTextBuilder::reserve(std::size_t size) {
  if (_block != nullptr && size <= _capacity) return;
  const Allocation allocation = blocks().allocate(size + PaddedText::PADDING);
  if (_size > 0) std::memcpy(allocation.data, _data, _size);
  release();
  _block = allocation.block;
  _data = allocation.data;
  _capacity = allocation.size - PaddedText::PADDING;
}

void PaddedTextBuilder::append(std::string_view part) {
  if (_block == nullptr || part.size() > _capacity - _size)
    reserve(std::max({_size + part.size(), 2 * _capacity, FIRST_GUESS}));
  std::memcpy(_data + _size, part.data(), part.size());
  _size += part.size();
}

std::shared_ptr<const PaddedText> PaddedTextBuilder::finish() {
  if (_block == nullptr) reserve(0);
  const std::size_t capacity = blocks().shrink({_block, _data, _capacity + PaddedText::PADDING},
                                               _size + PaddedText::PADDING);
  _capacity = capacity - PaddedText::PADDING;
  _data[_size] = '\0';
  auto text = std::make_shared<const PaddedText>(_block, _data, _size, capacity);
  _block = nullptr;
  _data = nullptr;
  _size = 0;
  _capacity = 0;
  return text;
}

void PaddedTextBuilder::release() {
  if (_block == nullptr) return;
  blocks().release({_block, _data, _capacity + PaddedText::PADDING});
  _block = nullptr;
  _data = nullptr;
  _capacity = 0;
}

}  // namespace velorin::common
