/*
 * Decides where configuration, data and sandbox live, and holds that choice for the whole process.
 * An explicit home wins, then the current folder, and the XDG folders serve only an installed
 * program with no "config" or "data" folder where it starts. The choice takes effect once it is
 * passed to useFolders.
 */
#include "common/folders.h"

#include <fmt/format.h>

#include <system_error>
#include <utility>

namespace velorin::common {
namespace {

constexpr std::string_view kProgramName = "velorin";

// folders() hands out a reference to this one object, so a later useFolders changes what earlier
// callers see through it.
Folders& inUse() {
  static Folders folders;
  return folders;
}

// An XDG base folder: the variable when it holds an absolute path (a relative one is to be
// ignored), else `fallback` under the home folder.
std::filesystem::path baseFolder(const FolderClues& clues, std::string_view variable,
                                 const std::filesystem::path& fallback) {
  if (const auto value = clues.environment(variable)) {
    const std::filesystem::path folder(*value);
    if (folder.is_absolute()) return folder;
  }
  const auto home = clues.environment("HOME");
  if (!home || !std::filesystem::path(*home).is_absolute())
    throw FoldersError(fmt::format(
        "Cannot tell where to keep the program's files: neither {} nor HOME names a folder; "
        "start it with --home DIR",
        variable));
  return std::filesystem::path(*home) / fallback;
}

bool isFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

Folders homeFolders(const std::filesystem::path& home) {
  return {home / "config", home / "data", home / "sandbox", false};
}

Folders chooseFolders(const FolderClues& clues) {
  if (clues.home) return homeFolders(*clues.home);
  // An empty home makes the paths relative: plain "config", "data" and "sandbox" under the current
  // folder.
  if (!clues.installed || isFolder(clues.current / "config") || isFolder(clues.current / "data"))
    return homeFolders({});
  const auto data = baseFolder(clues, "XDG_DATA_HOME", ".local/share") / kProgramName;
  return {baseFolder(clues, "XDG_CONFIG_HOME", ".config") / kProgramName, data / "data",
          data / "sandbox", true};
}

const Folders& folders() {
  return inUse();
}

void useFolders(Folders chosen) {
  inUse() = std::move(chosen);
}

void makeConfigFolder(const Folders& chosen) {
  if (!chosen.privateConfig) return;
  // True only when the folder was newly created, so the permissions of an existing one stay as the
  // user set them.
  if (std::filesystem::create_directories(chosen.config))
    std::filesystem::permissions(chosen.config, std::filesystem::perms::owner_all);
}

}  // namespace velorin::common
