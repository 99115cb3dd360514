/*
 * Holds what the subcommands share: reading arguments, writing to standard output and reporting
 * usage errors. readCommandLine sorts the arguments into flags, operands and value options, and
 * passes each value to its option's take function in the order given. Its operands are kept
 * without checking, for the caller to judge.
 */
#include "cli/command_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "common/console.h"

namespace velorin::cli {

CommandLine readCommandLine(const std::vector<std::string_view>& arguments,
                            const std::vector<ValueOption>& valueOptions) {
  CommandLine line;
  bool onlyOperands = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" is an operand, and so is everything after "--", which lets a file name begin with
    // a dash.
    if (onlyOperands || !argument.starts_with("-") || argument == "-") {
      line.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      onlyOperands = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      line.help = true;
      continue;
    }
    if (argument == "--json") {
      line.json = true;
      continue;
    }
    // Only the first "=" divides, so "--category=hype=LUL" gives the name "--category" and the
    // value "hype=LUL". Without one, substr takes the whole argument as the name.
    const auto equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const auto option = std::find_if(valueOptions.begin(), valueOptions.end(),
                                     [&](const ValueOption& known) { return known.name == name; });
    if (option == valueOptions.end()) throw UsageError(fmt::format("unknown option {}", name));
    if (equals != std::string_view::npos) {
      option->take(argument.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      // The next argument is the value even when it begins with a dash, and the increment keeps
      // the loop from reading it again.
      option->take(arguments[++i]);
    } else {
      throw UsageError(fmt::format("{} needs a value", name));
    }
  }
  return line;
}

ValueOption dataFolderOption(std::filesystem::path& folder) {
  // The function keeps a reference to the folder, which must outlive the option.
  return {"--data", [&folder](std::string_view value) {
            if (value.empty()) throw UsageError("--data needs a folder");
            folder = std::filesystem::path(value);
          }};
}

void writeOut(std::string_view text) {
  // One mutex serves all callers, so reports from several worker threads come out whole and one
  // after another.
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int reportUsageError(std::string_view command, const UsageError& error) {
  common::printErrorLine(fmt::format("velorin {}: {}", command, error.what()));
  common::printErrorLine(fmt::format("Try 'velorin {} --help'.", command));
  return kUsageError;
}

int printHelp(std::string_view help) {
  writeOut(help);
  return kAllAnalysed;
}

}  // namespace velorin::cli
