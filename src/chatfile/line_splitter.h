#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velorin::chatfile {

// Cuts a text, fed piece by piece, into its lines (without the line break and a CR before
// it), numbered from 1. Holds only the line that a piece ends inside, at most kLongestLine
// bytes: a longer line is a fault (TextError).
class LineSplitter {
 public:
  static constexpr std::size_t kLongestLine = 1024 * 1024;

  // Calls `take(line, number)` for every line that ends inside `text`.
  template <typename Take>
  void feed(std::string_view text, Take&& take) {
    while (!text.empty()) {
      const auto end = text.find('\n');
      if (end == std::string_view::npos) {
        hold(text);
        return;
      }
      if (_held.empty()) {
        take(withoutReturn(text.substr(0, end)), ++_line);
      } else {
        hold(text.substr(0, end));
        take(withoutReturn(_held), ++_line);
        _held.clear();
      }
      text.remove_prefix(end + 1);
    }
  }

  // The text after the last line break (empty when the text ended with one), and its number.
  std::string_view rest() const { return withoutReturn(_held); }
  std::uint64_t restNumber() const { return _line + 1; }

 private:
  static std::string_view withoutReturn(std::string_view line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
  }
  void hold(std::string_view piece);

  std::string _held;
  std::uint64_t _line = 0;
};

}  // namespace velorin::chatfile
