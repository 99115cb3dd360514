#pragma once

namespace velorin::common {

// Tunes the C library's allocator for how this program uses memory: an analysis job parses
// thousands of chat replay pages into blocks of a few hundred KB, each freed again moments
// later. By default blocks that large are mapped fresh from the system and returned to it
// when freed, and every 4 KB of fresh memory costs a page fault, which on some machines
// costs more than parsing what goes into it. Afterwards such blocks come from the heap, and
// up to 64 MB of freed heap is kept for reuse instead of being returned at once. Call it
// once, first thing in `main`.
void tuneAllocatorForLargeAnswers();

}  // namespace velorin::common
