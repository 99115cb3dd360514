// The one-program lock and the kept address: "config/instance.ini" as the program writes and
// reads it, and the program started twice in one folder.
#include "app/instance_file.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <string>

#include "common/files.h"
#include "support/program_process.h"
#include "support/temp_dir.h"
#include "test_paths.h"

namespace velorin::app {
namespace {

using velorin::testing::ProgramProcess;
using velorin::testing::TempDir;

// Ends right before the port, so the rest of the line starts with its digits. The line of a second
// program says "already running" and does not match.
constexpr std::string_view kRunning = "Velorin is running at http://127.0.0.1:";

// A folder for the program, which serves without opening a window.
class InstanceTest : public ::testing::Test {
 protected:
  InstanceTest() {
    std::filesystem::create_directories(dir.path() / "config");
    common::writeFileAtomically(dir.path() / "config/services.ini", "[ui]\nwindow = none\n");
  }

  std::filesystem::path file() const { return instanceFile(common::homeFolders(dir.path())); }

  // Starts the program; gives the port from its start line (after the one naming its
  // folders).
  std::uint16_t start(std::optional<ProgramProcess>& program) {
    // Replaces a program that the optional may already hold.
    program.emplace(VELORIN_PROGRAM, dir.path());
    program->line();
    const auto line = program->line();
    if (!line || !line->starts_with(kRunning)) throw std::runtime_error(line.value_or("no line"));
    // Reading stops at the first character that is not a digit, so text after the port does no
    // harm.
    return static_cast<std::uint16_t>(std::stoi(line->substr(kRunning.size())));
  }

  // Belongs to the fixture and so outlives the programs, which are locals of the test bodies.
  TempDir dir;
};

// A process id that no process has any more: a child that has ended and been reaped.
pid_t endedProcess() {
  const pid_t child = ::fork();
  // _exit ends the child without running the exit handlers and destructors it copied from the test
  // process.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A loopback port that some other program listens on while the object lives.
class Listener {
 public:
  // The port is left at zero, so the system picks a free one, and getsockname then fills in which
  // one it was.
  Listener() : _socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(_socket, 1) != 0 ||
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no listening socket");
    _port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(_socket); }
  // A copy would close the same socket a second time.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  std::uint16_t port() const { return _port; }

 private:
  int _socket;
  std::uint16_t _port = 0;
};

TEST(InstanceFile, ReadsBackWhatWasWrittenAndRefusesADamagedFile) {
  const TempDir dir;
  const auto file = dir.path() / "config/instance.ini";
  EXPECT_EQ(readInstanceFile(file), std::nullopt);
  writeInstanceFile({"127.0.0.1", 41234, 4321}, file);
  auto record = readInstanceFile(file);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->host, "127.0.0.1");
  EXPECT_EQ(record->port, 41234);
  EXPECT_EQ(record->pid, 4321);
  writeInstanceFile({"127.0.0.1", 41234, std::nullopt}, file);
  EXPECT_EQ(readInstanceFile(file)->pid, std::nullopt);
  // In turn: a port above 65535, port zero, a missing host and a section header without its
  // closing bracket. Each gives no record, just as a missing file does.
  for (const std::string text :
       {"[instance]\nhost = 127.0.0.1\nport = 70000\n", "[instance]\nhost = 127.0.0.1\nport = 0\n",
        "[instance]\nport = 41234\n", "[instance\n"}) {
    common::writeFileAtomically(file, text);
    EXPECT_EQ(readInstanceFile(file), std::nullopt) << text;
  }
}

TEST(InstanceFile, ARecordIsRunningOnlyWhileItsProcessRunsAndItsPortAnswers) {
  const Listener listener;
  // The parent is a running process other than this one. Nothing accepts connections on the
  // listener, but the system completes them from its queue, so the port answers.
  const InstanceRecord live{"127.0.0.1", listener.port(), ::getppid()};
  EXPECT_EQ(runningInstanceUrl(live, "templates/index.html"),
            fmt::format("http://127.0.0.1:{}/templates/index.html", listener.port()));
  // The port still answers in the next three cases, so it is the process id alone that rules the
  // record out: ended, absent, or our own.
  EXPECT_EQ(runningInstanceUrl(InstanceRecord{"127.0.0.1", listener.port(), endedProcess()},
                               "templates/index.html"),
            std::nullopt);
  EXPECT_EQ(runningInstanceUrl(InstanceRecord{"127.0.0.1", listener.port(), std::nullopt},
                               "templates/index.html"),
            std::nullopt);
  // Our own process id is never another program.
  EXPECT_EQ(runningInstanceUrl(InstanceRecord{"127.0.0.1", listener.port(), ::getpid()},
                               "templates/index.html"),
            std::nullopt);
  EXPECT_EQ(runningInstanceUrl(std::nullopt, "templates/index.html"), std::nullopt);
}

TEST_F(InstanceTest, ARestartServesAtTheSamePort) {
  std::optional<ProgramProcess> first;
  const auto port = start(first);
  auto record = readInstanceFile(file());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port, port);
  EXPECT_TRUE(record->pid.has_value());
  // An orderly end drops the process id from the file but keeps the port, which is where the
  // second start finds it.
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(), 0);
  record = readInstanceFile(file());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port, port);
  EXPECT_EQ(record->pid, std::nullopt) << "the lock is released at the end";

  std::optional<ProgramProcess> second;
  EXPECT_EQ(start(second), port);
}

TEST_F(InstanceTest, ASecondProgramOpensTheRunningOnesPagesAndEnds) {
  std::optional<ProgramProcess> first;
  const auto port = start(first);
  // Not started through start(), which would throw because the second line is not the usual start
  // line.
  ProgramProcess second(VELORIN_PROGRAM, dir.path());
  EXPECT_EQ(second.line(), "Settings are kept in config/, results in data/\n");
  EXPECT_EQ(second.line(),
            fmt::format("Velorin is already running at http://127.0.0.1:{}/templates/index.html\n",
                        port));
  // Finding another program running counts as success, so the exit code is 0.
  EXPECT_EQ(second.wait(), 0);
  EXPECT_TRUE(readInstanceFile(file())->pid.has_value()) << "the first program keeps its lock";
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(), 0);
}

TEST_F(InstanceTest, AStaleLockIsTakenOver) {
  // A program that was killed left its lock: its process is gone, its port is free.
  std::uint16_t port = 0;
  {
    // Lives just for this block: it yields a port number that was free a moment ago and is
    // released again before the program starts.
    const Listener earlier;
    port = earlier.port();
  }
  // The record looks like that of a running program, with both a port and a process id, so the
  // program has to find out for itself that neither is in use.
  writeInstanceFile({"127.0.0.1", port, endedProcess()}, file());
  std::optional<ProgramProcess> program;
  EXPECT_EQ(start(program), port);
  EXPECT_NE(readInstanceFile(file())->pid, std::nullopt);
}

TEST_F(InstanceTest, AKeptPortThatAnotherProgramTookGivesWayToAFreeOne) {
  // Holds its port until the test ends, so the program cannot bind it.
  const Listener other;
  // No process id, as after an orderly end: the kept port is a preference, not a lock.
  writeInstanceFile({"127.0.0.1", other.port(), std::nullopt}, file());
  std::optional<ProgramProcess> program;
  const auto port = start(program);
  EXPECT_NE(port, other.port());
  // The new port replaces the kept one, so a later start would look for that one first.
  EXPECT_EQ(readInstanceFile(file())->port, port);
}

}  // namespace
}  // namespace velorin::app
