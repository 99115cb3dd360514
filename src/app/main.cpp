/*
 * Sets up the process, then lets the arguments choose between serving the pages, the sandbox and a
 * subcommand. The version is printed before folders are chosen, so that it works even where
 * choosing them would fail.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/program_folders.h"
#include "app/sandbox_start.h"
#include "cli/analyse_command.h"
#include "common/allocator_tuning.h"
#include "common/console.h"

int main(int argc, char** argv) {
  velorin::common::tuneAllocatorForLargeAnswers();
  // Line buffering makes each line appear at once even when the output goes to a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("velorin %s\n", VELORIN_VERSION);
    return 0;
  }
  try {
    // This must come before the tests below because it removes a leading --home: "--home DIR
    // --sandbox" leaves one argument and still starts the sandbox.
    velorin::app::useProgramFolders(arguments);
  } catch (const velorin::common::FoldersError& error) {
    velorin::common::printErrorLine(error.what());
    return velorin::cli::kUsageError;
  }
  // Without arguments the program serves its pages; "--sandbox" serves them on simulated
  // Twitch data; other arguments run a subcommand.
  if (arguments.size() == 1 && arguments[0] == "--sandbox") return velorin::app::runSandbox();
  if (!arguments.empty()) return velorin::cli::runSubcommand(arguments);
  return velorin::app::runProgram();
}
