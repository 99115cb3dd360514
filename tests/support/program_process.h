#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velorin::testing {

// A change of the environment for the program: "NAME=VALUE" sets a variable, "NAME" alone
// removes it.
using EnvironmentChanges = std::vector<std::string>;

// A program started in `folder` with these arguments, its standard output on a pipe. It is
// killed when the object goes, unless it has ended before.
class ProgramProcess {
 public:
  ProgramProcess(const std::filesystem::path& program, const std::filesystem::path& folder,
                 const std::vector<std::string>& arguments = {},
                 const EnvironmentChanges& environment = {});
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  // The next line of its output with its line break, or nothing once the output has ended.
  std::optional<std::string> line();
  void signal(int number) const;
  // Waits for the end: the exit code, or -1 when a signal ended it.
  int wait();

 private:
  pid_t pid_ = -1;
  std::FILE* output_ = nullptr;
};

}  // namespace velorin::testing
