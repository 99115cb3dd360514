#include "chatfile/json_lines_reader.h"

#include "chatfile/chat_file_error.h"
#include "common/console.h"

namespace velorin::chatfile {
namespace {

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Whether the line holds one object, its brackets closed, and nothing after it. Its inside is
// read where the comment is parsed; this keeps one comment to a line.
bool isOneObject(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] != '{') return false;
  int open = 0;
  for (std::size_t at = first; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      for (++at; at < line.size() && line[at] != '"'; ++at)
        if (line[at] == '\\') ++at;
    } else if (c == '{' || c == '[') {
      ++open;
    } else if ((c == '}' || c == ']') && --open == 0) {
      return isBlank(line.substr(at + 1));
    }
  }
  return false;
}

}  // namespace

void JsonLinesReader::feed(std::string_view text) {
  _lines.feed(text,
              [this](std::string_view line, std::uint64_t number) { passLine(line, number); });
}

void JsonLinesReader::finish() {
  const std::string_view last = _lines.rest();
  if (isBlank(last)) return;
  if (isOneObject(last)) return passLine(last, _lines.restNumber());
  common::printLine("{}: line {} is cut short, as a recording stopped mid-write leaves it; skipped",
                    _name, _lines.restNumber());
}

void JsonLinesReader::passLine(std::string_view line, std::uint64_t number) {
  if (isBlank(line)) return;
  if (!isOneObject(line))
    throw TextError(TextPosition{number, 0}, "the line is not one JSON object");
  _sink.beginComment(TextPosition{number, 1});
  _sink.commentText(line);
  _sink.endComment();
}

}  // namespace velorin::chatfile
