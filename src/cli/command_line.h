#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/console.h"

namespace velorin::cli {

// Exit statuses of the command line.
inline constexpr int kAllAnalysed = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsageError = 2;

// A command line that cannot be followed; the message says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An option that takes a value ("--name VALUE" or "--name=VALUE") and what is done with
// the value; `take` throws UsageError for a value it refuses.
struct ValueOption {
  std::string_view name;
  std::function<void(std::string_view value)> take;
};

// What every subcommand reads the same way: its flags and its operands.
struct CommandLine {
  bool help = false;  // "--help" or "-h"
  bool json = false;  // "--json"
  std::vector<std::string_view> operands;
};

// Reads a subcommand's arguments. Words that do not start with "-", a lone "-", and every
// word after "--" are operands, in order; the value options are handed to their `take` in
// the order given. Throws UsageError: "unknown option NAME", "NAME needs a value".
CommandLine readCommandLine(const std::vector<std::string_view>& arguments,
                            const std::vector<ValueOption>& valueOptions);

// "--data DIR": the data folder, which must not be empty.
ValueOption dataFolderOption(std::filesystem::path& folder);

// Writes to the standard output at once, one caller at a time.
void writeOut(std::string_view text);

// A subcommand's start, the same for all: reads the options with `parse` (which throws
// UsageError), prints the help text when asked for it, or "velorin COMMAND: why" and a hint
// on the error output for a usage error; else sends the diagnostics to the error output
// and answers what `run` answers.
template <typename Parse, typename Run>
int runCommand(std::string_view command, std::string_view help, const Parse& parse, const Run& run);

// The usage error's two lines on the error output; answers kUsageError.
int reportUsageError(std::string_view command, const UsageError& error);
// The help text on the standard output; answers kAllAnalysed.
int printHelp(std::string_view help);

template <typename Parse, typename Run>
int runCommand(std::string_view command, std::string_view help, const Parse& parse,
               const Run& run) {
  std::invoke_result_t<Parse> options;
  try {
    options = parse();
  } catch (const UsageError& error) {
    return reportUsageError(command, error);
  }
  if (options.help) return printHelp(help);
  common::sendDiagnosticsToErrorOutput();
  return run(options);
}

}  // namespace velorin::cli
