// Kills a program with SIGKILL while it rewrites the channel list through the commands,
// 200 times: the file is always whole, reads as a state that was written, and the kills
// leave no pile of temporary files.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>

#include "common/files.h"
#include "config/ini.h"
#include "support/registry_fixture.h"
#include "test_paths.h"

extern char** environ;

namespace velorin::app {
namespace {

// The writer program, started with its stdout on a pipe, and killed at the end.
class Writer {
 public:
  explicit Writer(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    _out = pipeEnds[0];
    if (spawned != 0) throw std::runtime_error("cannot start the writer");
  }
  ~Writer() {
    kill();
    ::close(_out);
  }

  // The next line the writer printed, or nothing when it ended or went silent for long.
  std::optional<std::string> line() {
    for (;;) {
      if (const auto end = _buffered.find('\n'); end != std::string::npos) {
        std::string line = _buffered.substr(0, end);
        _buffered.erase(0, end + 1);
        return line;
      }
      pollfd readable{_out, POLLIN, 0};
      if (::poll(&readable, 1, 60'000) != 1) return std::nullopt;
      char chunk[4096];
      const ssize_t size = ::read(_out, chunk, sizeof chunk);
      if (size <= 0) return std::nullopt;
      _buffered.append(chunk, static_cast<std::size_t>(size));
    }
  }

  void kill() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, nullptr, 0);
    _pid = 0;
  }

 private:
  pid_t _pid = 0;
  int _out = -1;
  std::string _buffered;
};

// The channel's categories in the file, in the writer's form "type=emote,emote;...".
std::string stateOf(const config::Ini& channels) {
  std::string text;
  const auto* section = channels.findSection("111");
  if (!section) return "no channel";
  // The file keeps its keys in the order they were added; the writer names them sorted.
  std::map<std::string, std::set<std::string>> categories;
  for (const auto& [type, value] : section->keys) {
    auto& emotes = categories[type];
    std::stringstream list(value);
    for (std::string emote; std::getline(list, emote, ',');)
      if (!emote.empty()) emotes.insert(emote);
  }
  for (const auto& [type, emotes] : categories) {
    if (!text.empty()) text += ';';
    text += type + '=';
    for (auto it = emotes.begin(); it != emotes.end(); ++it)
      text += (it == emotes.begin() ? "" : ",") + *it;
  }
  return text;
}

std::size_t temporariesBeside(const std::filesystem::path& file) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().starts_with(file.filename().string() + ".tmp-")) ++count;
  return count;
}

class ChannelListKillTest : public velorin::testing::RegistryTest {};

TEST_F(ChannelListKillTest, EveryKillLeavesAWholeFileOfAWrittenState) {
  writeSettings();
  addChannelUser(111, "Streamer");
  writeChannelList("[111]\nlaugh = KEKW\n");
  const auto file = folder.path() / "config" / "channels.ini";
  const auto addresses = services();
  std::mt19937 random(20261216);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Writer writer({VELORIN_CHANNEL_LIST_WRITER, folder.path().string(), std::to_string(random()),
                   addresses.oauthUrl, addresses.helixUrl, addresses.bttvApiUrl,
                   addresses.bttvCdnUrl, addresses.subEmotesUrl, addresses.ffzApiUrl});
    // The commands print lines of their own; the writer's lines are told by their start.
    for (auto line = writer.line(); line != "ready"; line = writer.line())
      ASSERT_TRUE(line) << "the writer ended before it was ready";
    std::string written = stateOf(config::Ini::readFile(file));
    std::string writing = written;
    // Follows the writer's lines: a rewrite announced and one that is complete.
    const auto follow = [&](const std::string& line) {
      if (line.starts_with("writing ")) writing = line.substr(line.find(' ', 8) + 1);
      if (line.starts_with("written ")) written = writing;
      return line.starts_with("written ");
    };
    // Killed after a seeded number of whole rewrites, most often in the middle of the next.
    for (auto rewrites = random() % 4; rewrites > 0;) {
      const auto line = writer.line();
      ASSERT_TRUE(line);
      if (follow(*line)) --rewrites;
    }
    writer.kill();
    while (const auto line = writer.line())
      follow(*line);
    std::string state;
    ASSERT_NO_THROW(state = stateOf(config::Ini::readFile(file)));
    EXPECT_TRUE(state == written || state == writing)
        << "read " << state << ", written " << written << ", writing " << writing;
    EXPECT_LE(temporariesBeside(file), 1u);
  }
}

}  // namespace
}  // namespace velorin::app
