#include "chatfile/json_lines_reader.h"

#include "chatfile/chat_file_error.h"
#include "common/console.h"

namespace velorin::chatfile {
namespace {

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

enum class LineShape { object, cutShort, other };

// Whether the line holds one object, its brackets closed, and nothing after it; or an object
// whose brackets never close (cut short); or something else. The inside of an object is read
// where the comment is parsed; this keeps one comment to a line.
LineShape shapeOf(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] != '{') return LineShape::other;
  int open = 0;
  for (std::size_t at = first; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      for (++at; at < line.size() && line[at] != '"'; ++at)
        if (line[at] == '\\') ++at;
    } else if (c == '{' || c == '[') {
      ++open;
    } else if ((c == '}' || c == ']') && --open == 0) {
      return isBlank(line.substr(at + 1)) ? LineShape::object : LineShape::other;
    }
  }
  return LineShape::cutShort;
}

}  // namespace

void JsonLinesReader::feed(std::string_view text) {
  _lines.feed(text,
              [this](std::string_view line, std::uint64_t number) { passLine(line, number); });
}

void JsonLinesReader::finish() {
  passLine(_lines.rest(), _lines.restNumber());
}

// A line cut short is what a recording stopped mid-write leaves, at the end or, when the
// recording went on after a restart, on a line of its own.
void JsonLinesReader::passLine(std::string_view line, std::uint64_t number) {
  if (isBlank(line)) return;
  switch (shapeOf(line)) {
    case LineShape::object:
      break;
    case LineShape::cutShort:
      common::printLine(
          "{}: line {} is cut short, as a recording stopped mid-write leaves it; skipped", _name,
          number);
      return;
    case LineShape::other:
      throw TextError(TextPosition{number, 0}, "the line is not one JSON object");
  }
  _sink.beginComment(TextPosition{number, 1});
  _sink.commentText(line);
  _sink.endComment();
}

}  // namespace velorin::chatfile
