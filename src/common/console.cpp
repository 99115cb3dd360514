#include "common/console.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace velorin::common {

namespace {

std::atomic<bool> diagnosticsToErrorOutput{false};

struct Console {
  std::mutex mutex;
  std::vector<std::string> status;  // the lines of the status block drawn last
  LineSink* sink = nullptr;         // where printLine's lines go instead, when held
};

Console& console() {
  static Console instance;
  return instance;
}

// Moves up over the status block and clears it down to the end of the screen.
void clearStatus(const std::vector<std::string>& status) {
  if (status.empty()) return;
  std::fprintf(stderr, "\x1b[%zuF\x1b[J", status.size());
}

void drawStatus(const std::vector<std::string>& status) {
  for (const auto& line : status) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputs("\x1b[K\n", stderr);
  }
  std::fflush(stderr);
}

void writeLine(std::FILE* stream, std::string_view line) {
  auto& state = console();
  const std::lock_guard lock(state.mutex);
  const bool underStatus = stream == stderr && !state.status.empty();
  if (underStatus) clearStatus(state.status);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  if (underStatus) drawStatus(state.status);
}

}  // namespace

void printLine(std::string_view line) {
  {
    auto& state = console();
    const std::lock_guard lock(state.mutex);
    if (state.sink) {
      state.sink->_lines.emplace_back(line);
      return;
    }
  }
  writeLine(diagnosticsToErrorOutput.load(std::memory_order_relaxed) ? stderr : stdout, line);
}

LineSink::LineSink() {
  auto& state = console();
  const std::lock_guard lock(state.mutex);
  _previous = std::exchange(state.sink, this);
}

LineSink::~LineSink() {
  auto& state = console();
  const std::lock_guard lock(state.mutex);
  // Sinks end in the reverse order of their start, as scopes do.
  state.sink = _previous;
}

std::vector<std::string> LineSink::take() {
  auto& state = console();
  const std::lock_guard lock(state.mutex);
  return std::exchange(_lines, {});
}

void printErrorLine(std::string_view line) {
  writeLine(stderr, line);
}

void sendDiagnosticsToErrorOutput() {
  diagnosticsToErrorOutput.store(true, std::memory_order_relaxed);
}

void setStatusLines(std::vector<std::string> lines) {
  auto& state = console();
  const std::lock_guard lock(state.mutex);
  clearStatus(state.status);
  state.status = std::move(lines);
  drawStatus(state.status);
}

}  // namespace velorin::common
