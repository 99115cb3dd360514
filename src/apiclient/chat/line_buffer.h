#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace velorin::apiclient::chat {

// Cuts a received byte stream into lines at each LF (the LF is consumed; a CR before it
// stays). A line longer than the limit is dropped whole, including what follows up to its
// LF, so that a peer that never sends a line break cannot make the buffer grow.
class LineBuffer {
 public:
  explicit LineBuffer(std::size_t maxLength) : _maxLength(maxLength) {}

  void append(std::string_view bytes);

  // The next complete line, in arrival order, or nothing until more bytes arrive.
  std::optional<std::string> next();

  // How many over-long lines have been dropped so far.
  std::size_t dropped() const { return _dropped; }

 private:
  std::size_t _maxLength;
  std::string _partial;    // the bytes of the line still waiting for its LF
  bool _skipping = false;  // inside an over-long line: discard up to its LF
  std::size_t _dropped = 0;
  std::deque<std::string> _lines;
};

}  // namespace velorin::apiclient::chat
