// The console's lines as a test reads them: a line sink held for the capture's life.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"

namespace velorin::testing {

class ConsoleCapture {
 public:
  // The lines printed since the last call, each ended by a line break, as the standard
  // output would have shown them.
  std::string text() {
    std::string text;
    for (const auto& line : _sink.take())
      text.append(line).push_back('\n');
    return text;
  }

  // Drops the lines printed so far, so that the next `text` holds only what follows.
  void forget() { _sink.take(); }

  // The same, line by line.
  std::vector<std::string> lines() { return _sink.take(); }

 private:
  common::LineSink _sink;
};

}  // namespace velorin::testing
