/*
 * Keeps the unfinished line between pieces, testing the limit before it appends; _line counts
 * finished lines, hence the + 1.
 */
#include "chatfile/line_splitter.h"

#include <fmt/format.h>

#include "chatfile/chat_file_error.h"

namespace velorin::chatfile {

void LineSplitter::hold(std::string_view piece) {
  if (_held.size() + piece.size() > kLongestLine)
    throw TextError(TextPosition{_line + 1, 0},
                    fmt::format("the line is longer than {} bytes", kLongestLine));
  _held.append(piece);
}

}  // namespace velorin::chatfile
