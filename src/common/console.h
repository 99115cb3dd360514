#pragma once

#include <fmt/format.h>

#include <string_view>

namespace velorin::common {

// Writes one diagnostic line to standard output and flushes it, so that it appears at once
// when the output is piped. Lines written from different threads never interleave.
void printLine(std::string_view line);

// The same on the error output, for errors reported beside the diagnostics.
void printErrorLine(std::string_view line);

template <typename... Args>
void printLine(fmt::format_string<Args...> format, Args&&... args) {
  printLine(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace velorin::common
