/*
 * Replaces files atomically, reads them whole and checks names meant to become path components. A
 * write first clears the temporaries of dead processes, then fills a new one beside the target and
 * renames it over the target. TemporaryFile owns that file in between and must see its calls in
 * the order write, then renameTo. The process id in a temporary's name is what later lets another
 * process tell whether its writer is gone.
 */
#include "common/files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace velorin::common {
namespace {

// Reads errno, so it has to follow the failed call with no other system call in between.
[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Closes the descriptor and removes the temporary file unless the rename succeeded.
class TemporaryFile {
 public:
  TemporaryFile(std::filesystem::path path, bool ownerOnly) : path_(std::move(path)) {
    const mode_t mode = ownerOnly ? 0600 : 0666;
    // O_EXCL refuses a name that already exists instead of writing into that file. The umask still
    // narrows the mode: 0666 under umask 022 gives 0644.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0) throwErrno("cannot create " + path_.string());
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Can be called only once, because it closes the descriptor at the end.
  void write(std::string_view content) {
    while (!content.empty()) {
      const ssize_t written = ::write(fd_, content.data(), content.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        throwErrno("cannot write " + path_.string());
      }
      // A write may accept only part of the text: if 4 of 10 bytes are taken, the loop goes on
      // with the other 6.
      content.remove_prefix(static_cast<size_t>(written));
    }
    // Flushed before the rename, so that the target's name never points at content that is not yet
    // on disk.
    if (::fsync(fd_) != 0) throwErrno("cannot flush " + path_.string());
    if (::close(fd_) != 0) {
      // Cleared even though the close failed, so that the destructor does not close a number that
      // may since belong to another file.
      fd_ = -1;
      throwErrno("cannot close " + path_.string());
    }
    fd_ = -1;
  }

  void renameTo(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0)
      throwErrno("cannot replace " + target.string());
    committed_ = true;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

constexpr std::string_view kTemporaryInfix = ".tmp-";

// The process id in a temporary's name "<file>.tmp-<pid>-<n>", or nothing for another name.
std::optional<pid_t> writerOf(std::string_view name, std::string_view fileName) {
  if (!name.starts_with(fileName)) return std::nullopt;
  name.remove_prefix(fileName.size());
  if (!name.starts_with(kTemporaryInfix)) return std::nullopt;
  name.remove_prefix(kTemporaryInfix.size());
  // For file "a.json", the name "a.json.tmp-41-7" is down to "41-7" here, which gives process 41;
  // "41-" and "-7" are refused.
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
  const auto allDigits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!allDigits(name.substr(0, dash)) || !allDigits(name.substr(dash + 1))) return std::nullopt;
  pid_t pid = 0;
  const auto digits = name.substr(0, dash);
  if (std::from_chars(digits.data(), digits.data() + digits.size(), pid).ec != std::errc() ||
      pid <= 0)
    return std::nullopt;
  return pid;
}

bool isRunning(pid_t pid) {
  // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for another
  // user's process, counts as running, so its file is kept.
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

void removeLeftoverTemporaries(const std::filesystem::path& path) {
  const std::string fileName = path.filename().string();
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  // Errors end or skip the clean-up without throwing, so that it cannot make a write fail.
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const auto writer = writerOf(it->path().filename().string(), fileName);
    // This process's own temporaries may be in use by another thread; so may those of a
    // process that still runs.
    if (!writer || *writer == ::getpid() || isRunning(*writer)) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         bool ownerOnly) {
  removeLeftoverTemporaries(path);
  // Unique per process and per call, so concurrent writers never share a temporary file.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary +=
      std::string(kTemporaryInfix) + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  TemporaryFile file(temporary, ownerOnly);
  file.write(content);
  file.renameTo(path);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // An empty file sets only the stream's fail state and yields an empty string, not nullopt.
  content << in.rdbuf();
  return std::move(content).str();
}

bool isPlainPathComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; without it the literal would end before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace velorin::common
