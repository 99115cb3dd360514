#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velorin::apiclient::chat {

// Cuts a received byte stream into lines at each LF (the LF is consumed; a CR before it
// stays). A line longer than the limit is dropped whole, including what follows up to its
// LF, so that a peer that never sends a line break cannot make the buffer grow. The lines
// stay in one buffer that keeps its size, so that cutting them allocates nothing.
class LineBuffer {
 public:
  explicit LineBuffer(std::size_t maxLength) : _maxLength(maxLength) {}

  void append(std::string_view bytes);

  // The next complete line, in arrival order, or nothing until more bytes arrive. The text
  // stays valid until the next `append`.
  std::optional<std::string_view> next();

  // How many over-long lines have been dropped so far.
  std::size_t dropped() const { return _dropped; }

 private:
  std::size_t _maxLength;
  std::string _bytes;        // the lines not yet taken, each with its LF, then a partial one
  std::size_t _taken = 0;    // the bytes of `_bytes` already taken as lines
  std::size_t _partial = 0;  // the length of the line at the end still waiting for its LF
  bool _skipping = false;    // inside an over-long line: discard up to its LF
  std::size_t _dropped = 0;
};

}  // namespace velorin::apiclient::chat
