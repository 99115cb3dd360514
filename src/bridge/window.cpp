/*
 * Looks for an installed browser and starts it as a child process that shows the UI at a URL. The
 * caller gives `WindowLauncher` a folder list, such as the one `browserFolders` builds, and `open`
 * searches it afresh at each call. `open` settles the mode, finds the program and hands its
 * arguments to `start`, which spawns it and leaves a detached thread in `watch` to collect its
 * exit. Answers are plain booleans; the lines printed come from `start` and `watch`.
 */
#include "bridge/window.h"

#include "common/console.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace velorin::bridge {
namespace {

constexpr std::array<std::string_view, 5> kChromeNames{"google-chrome", "google-chrome-stable",
                                                       "chromium", "chromium-browser", "chrome"};
constexpr std::array<std::string_view, 3> kEdgeNames{"microsoft-edge", "microsoft-edge-stable",
                                                     "msedge"};
constexpr std::array<std::string_view, 1> kOpenerNames{"xdg-open"};

// Names are the outer loop, so the order of names outranks the order of folders: with chromium in
// the first folder and google-chrome in the second, google-chrome is found.
template <std::size_t N>
std::optional<std::filesystem::path> findProgram(const std::vector<std::filesystem::path>& folders,
                                                 const std::array<std::string_view, N>& names) {
  for (const auto& name : names) {
    for (const auto& folder : folders) {
      const auto candidate = folder / name;
      // With an error code, a folder that is missing or unreadable counts as no match instead of
      // throwing.
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
  }
  return std::nullopt;
}

// Waits for the browser process in the background, so that it leaves no zombie and a
// failure is reported; the thread never keeps the program alive.
void watch(pid_t pid, std::string name, std::string url) {
  // The thread outlives the caller, so it owns copies of the name and the URL.
  std::thread([pid, name = std::move(name), url = std::move(url)] {
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A browser killed by a signal counts as a failure too, not just a non-zero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      common::printLine("{} could not show the window; the UI is at {}", name, url);
  }).detach();
}

bool start(const std::filesystem::path& program, std::vector<std::string> arguments,
           std::string_view url) {
  // The pointers refer to `program` and to the strings in `arguments`, so neither may change or go
  // before the spawn call returns.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The browser must not inherit the program's sockets: a browser that outlives the
  // program would otherwise keep the UI's port taken.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so `errno` is not consulted.
  if (error != 0) {
    common::printLine("Cannot start {}: {}", program.string(), std::strerror(error));
    return false;
  }
  watch(pid, program.filename().string(), std::string(url));
  return true;
}

}  // namespace

std::vector<std::filesystem::path> browserFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      // Empty entries are skipped: "/usr/bin::/bin" gives two folders. Without a colon left,
      // `substr` takes the whole rest.
      if (const auto folder = rest.substr(0, colon); !folder.empty()) folders.emplace_back(folder);
      // Must come before the next line: npos + 1 wraps to 0, which would remove nothing and loop
      // forever.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* folder :
       {"/usr/local/bin", "/usr/bin", "/snap/bin", "/opt/google/chrome", "/opt/microsoft/msedge"})
    folders.emplace_back(folder);
  return folders;
}

std::optional<std::filesystem::path> findChrome(const std::vector<std::filesystem::path>& folders) {
  return findProgram(folders, kChromeNames);
}

std::optional<std::filesystem::path> findEdge(const std::vector<std::filesystem::path>& folders) {
  return findProgram(folders, kEdgeNames);
}

config::WindowMode get_preferred_mode(const std::vector<std::filesystem::path>& folders) {
  if (findChrome(folders)) return config::WindowMode::Chrome;
  if (findEdge(folders)) return config::WindowMode::Edge;
  return config::WindowMode::Default;
}

WindowLauncher::WindowLauncher(std::vector<std::filesystem::path> folders,
                               std::filesystem::path profileFolder)
    : folders_(std::move(folders)), profileFolder_(std::move(profileFolder)) {}

bool WindowLauncher::open(std::string_view url, config::WindowMode mode) const {
  // `get_preferred_mode` never answers `Auto`, so the switch below always sees a settled mode.
  if (mode == config::WindowMode::Auto) mode = get_preferred_mode(folders_);
  std::optional<std::filesystem::path> program;
  switch (mode) {
    case config::WindowMode::Chrome:
      program = findChrome(folders_);
      break;
    case config::WindowMode::Edge:
      program = findEdge(folders_);
      break;
    case config::WindowMode::Default:
      if (auto opener = findProgram(folders_, kOpenerNames))
        return start(*opener, {std::string(url)}, url);
      return false;
    case config::WindowMode::Auto:
    case config::WindowMode::None:
      return false;
  }
  // A browser asked for by mode but not found is not replaced by another one.
  if (!program) return false;
  // A profile folder of its own keeps this browser apart from one already running on the user's
  // usual profile, which would otherwise take over the page.
  const auto profile = std::filesystem::absolute(profileFolder_);
  return start(*program,
               {"--app=" + std::string(url), "--user-data-dir=" + profile.string(),
                "--no-first-run", "--no-default-browser-check"},
               url);
}

}  // namespace velorin::bridge
