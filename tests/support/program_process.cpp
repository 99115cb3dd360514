/*
 * Starts a program in a child process and reads its standard output through a pipe. The
 * constructor prepares the arguments and environment, forks and execs; line then reads until the
 * output ends, and wait collects the exit status. pid_ is positive while the child has not been
 * waited for, and the destructor goes by that.
 */
#include "support/program_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace velorin::testing {
namespace {

// This process's environment with the changes made.
std::vector<std::string> changedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable)
    variables.emplace_back(*variable);
  for (const auto& change : changes) {
    // "TZ=UTC" and "TZ" both give the name "TZ=", so a variable TZDIR is left alone. "TZ" is
    // shorter than that name and only removes, while "TZ=" sets an empty value.
    const std::string name = change.substr(0, change.find('=')) + "=";
    std::erase_if(variables,
                  [&](const std::string& variable) { return variable.starts_with(name); });
    if (change.size() >= name.size()) variables.push_back(change);
  }
  return variables;
}

}  // namespace

ProgramProcess::ProgramProcess(const std::filesystem::path& program,
                               const std::filesystem::path& folder,
                               const std::vector<std::string>& arguments,
                               const EnvironmentChanges& environment) {
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  // argv points into these strings, so the vector must not change once the pointers are taken.
  std::vector<std::string> copies = arguments;
  for (auto& argument : copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Built before the fork: the child only execs.
  std::vector<std::string> variables = changedEnvironment(environment);
  std::vector<char*> envp;
  for (auto& variable : variables)
    envp.push_back(variable.data());
  envp.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    // After chdir a relative program path is looked up from the folder. If either call fails, the
    // child exits with 127, which wait returns.
    if (::chdir(folder.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // With the parent's own write end closed, reading can end when the child's output does.
  output_ = ::fdopen(fds[0], "r");
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  std::fclose(output_);
}

std::optional<std::string> ProgramProcess::line() {
  char buffer[4096];
  if (!std::fgets(buffer, sizeof buffer, output_)) return std::nullopt;
  return std::string(buffer);
}

void ProgramProcess::signal(int number) const {
  ::kill(pid_, number);
}

int ProgramProcess::wait() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velorin::testing
