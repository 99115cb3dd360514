// The program as the user starts it, in a working folder of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/files.h"
#include "support/page_client.h"
#include "support/temp_dir.h"

namespace velorin::app {
namespace {

// The program running in `folder` with its standard output on a pipe.
class Program {
 public:
  explicit Program(const std::filesystem::path& folder) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      if (::chdir(folder.c_str()) == 0) ::execl(VELORIN_PROGRAM, VELORIN_PROGRAM, nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    output_ = ::fdopen(fds[0], "r");
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    std::fclose(output_);
  }

  std::optional<std::string> line() {
    char buffer[4096];
    if (!std::fgets(buffer, sizeof buffer, output_)) return std::nullopt;
    return std::string(buffer);
  }
  void signal(int number) const { ::kill(pid_, number); }
  // The exit code, or -1 when a signal ended it.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* output_ = nullptr;
};

void writeServices(const std::filesystem::path& folder, const std::string& text) {
  std::filesystem::create_directories(folder / "config");
  common::writeFileAtomically(folder / "config" / "services.ini", text);
}

TEST(Program, StopsAtStartOnAnInvalidSetting) {
  const velorin::testing::TempDir dir;
  writeServices(dir.path(), "[ui]\nwindow = sideways\n");
  Program program(dir.path());
  EXPECT_EQ(program.line(),
            "config/services.ini: [ui] window = \"sideways\" is not valid; allowed: auto, chrome, "
            "edge, default or none\n");
  EXPECT_NE(program.wait(), 0);
}

TEST(Program, PrintsTheStartPageThenEndsQuietlyOnSigterm) {
  const velorin::testing::TempDir dir;
  writeServices(dir.path(), "[ui]\nwindow = none\n");
  Program program(dir.path());
  const auto line = program.line();
  ASSERT_TRUE(line);
  const std::string prefix = "Velorin is running at http://127.0.0.1:";
  ASSERT_TRUE(line->starts_with(prefix)) << *line;
  EXPECT_TRUE(line->ends_with("/templates/index.html\n")) << *line;
  const auto port = static_cast<std::uint16_t>(std::stoi(line->substr(prefix.size())));
  EXPECT_EQ(velorin::testing::httpGet(port, "/NotFound.png").headers.at("content-type"),
            "image/png");
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(program.line(), std::nullopt);
}

}  // namespace
}  // namespace velorin::app
