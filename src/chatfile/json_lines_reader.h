#pragma once

#include <string>
#include <string_view>

#include "chatfile/form_reader.h"
#include "chatfile/line_splitter.h"

namespace velorin::chatfile {

// Reads JSON Lines: one chat replay comment object a line, as the live chat recorder writes
// them. Blank lines are skipped. A line whose object never closes was cut short by a
// recording that stopped mid-write: it is skipped with a note on the console. A line that is
// not one object fails with its number; whatever else is wrong inside an object fails where
// the comment is parsed, with its position.
class JsonLinesReader final : public FormReader {
 public:
  JsonLinesReader(ScanSink& sink, std::string name) : _sink(sink), _name(std::move(name)) {}

  void feed(std::string_view text) override;
  void finish() override;

 private:
  void passLine(std::string_view line, std::uint64_t number);

  ScanSink& _sink;
  const std::string _name;
  LineSplitter _lines;
};

}  // namespace velorin::chatfile
