#include <cstdio>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/sandbox_start.h"
#include "cli/analyse_command.h"
#include "common/allocator_tuning.h"

int main(int argc, char** argv) {
  velorin::common::tuneAllocatorForLargeAnswers();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Without arguments the program serves its pages; "--sandbox" serves them on simulated
  // Twitch data; other arguments run a subcommand.
  if (argc == 2 && std::string_view(argv[1]) == "--sandbox") return velorin::app::runSandbox();
  if (argc > 1)
    return velorin::cli::runSubcommand(std::vector<std::string_view>(argv + 1, argv + argc));
  return velorin::app::runProgram();
}
