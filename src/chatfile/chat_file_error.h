#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velorin::chatfile {

// A place in a chat file's text (after decompression): line and column from 1, the column
// counted in bytes; column 0 for a whole line (files read a line at a time).
struct TextPosition {
  std::uint64_t line = 1;
  std::uint64_t column = 1;

  bool operator==(const TextPosition&) const = default;
};

// A chat file that cannot be analysed. The message names the file and, where there is one,
// the position: "chat.json: line 3, column 17: comment 2 has no content_offset_seconds", or
// "chat.txt: line 3: ..." for a whole line.
class ChatFileError : public std::runtime_error {
 public:
  ChatFileError(std::string_view file, std::optional<TextPosition> position,
                std::string_view reason);

  const std::string& file() const { return _file; }
  const std::optional<TextPosition>& position() const { return _position; }
  const std::string& reason() const { return _reason; }

 private:
  std::string _file;
  std::optional<TextPosition> _position;
  std::string _reason;
};

// A fault found in a file's text before the file's name is attached (see ChatFileError).
class TextError : public std::runtime_error {
 public:
  TextError(std::optional<TextPosition> position, const std::string& reason)
      : std::runtime_error(reason), _position(position) {}

  const std::optional<TextPosition>& position() const { return _position; }

 private:
  std::optional<TextPosition> _position;
};

}  // namespace velorin::chatfile
