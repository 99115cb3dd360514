#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace velorin::common {

// Writes one diagnostic line to standard output and flushes it, so that it appears at once
// when the output is piped. Lines written from different threads never interleave.
void printLine(std::string_view line);

// The same on the error output, for errors reported beside the diagnostics.
void printErrorLine(std::string_view line);

// From now on `printLine` writes to the error output: for a command-line run whose standard
// output carries its results.
void sendDiagnosticsToErrorOutput();

// A status block (progress bars) that the error output shows below its lines on a terminal:
// every line printed there first clears the block and then draws it again. Empty: none.
void setStatusLines(std::vector<std::string> lines);

// While one is held, the lines of `printLine` go to it instead of their output: the seam
// through which tests read what the program printed. Held sinks nest: the newest one
// receives, and its end gives the lines back to the one held before.
class LineSink {
 public:
  LineSink();
  ~LineSink();
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;

  // The lines received since the last call, in the order printed.
  std::vector<std::string> take();

 private:
  friend void printLine(std::string_view line);
  LineSink* _previous;
  std::vector<std::string> _lines;
};

template <typename... Args>
void printLine(fmt::format_string<Args...> format, Args&&... args) {
  printLine(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace velorin::common
