/*
 * Finds out where the program runs from and puts its folders in use. Whether web/ lies beside the
 * executable decides both where the pages are found and whether the program counts as installed
 * when the folders are chosen. useProgramFolders shortens the argument list, so it has to run
 * before the remaining arguments are interpreted.
 */
#include "app/program_folders.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "common/console.h"

namespace velorin::app {
namespace {

constexpr std::string_view kWebFolder = "web";
constexpr std::string_view kInstalledWebFolder = "../share/velorin/web";

std::filesystem::path programFolder() {
  // The link /proc/self/exe leads to the running executable, so the result does not depend on the
  // current folder or on how the program was called.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// The build copies web/ beside the program; an installed program has none there.
bool runsFromBuildTree() {
  std::error_code error;
  return std::filesystem::is_directory(programFolder() / kWebFolder, error);
}

std::optional<std::string> environmentValue(std::string_view name) {
  // getenv needs a text that ends in a null character, which a string_view does not promise, hence
  // the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// A folder shown with a closing "/", so that it reads as a folder.
std::string folderText(const std::filesystem::path& folder) {
  std::string text = folder.string();
  if (!text.ends_with('/')) text += '/';
  return text;
}

}  // namespace

std::filesystem::path webFolder() {
  if (runsFromBuildTree()) return programFolder() / kWebFolder;
  // The ".." is resolved in the text alone: a program in /usr/bin gives /usr/share/velorin/web.
  return (programFolder() / kInstalledWebFolder).lexically_normal();
}

void useProgramFolders(std::vector<std::string_view>& arguments) {
  common::FolderClues clues;
  if (!arguments.empty() && arguments.front() == kHomeOption) {
    if (arguments.size() < 2 || arguments[1].empty())
      throw common::FoldersError("--home needs a folder");
    clues.home = std::filesystem::path(arguments[1]);
    // Option and folder go together, so the caller finds its own first argument at the front
    // again.
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  clues.current = std::filesystem::current_path();
  clues.installed = !runsFromBuildTree();
  clues.environment = environmentValue;
  common::useFolders(common::chooseFolders(clues));
}

void printFolders(const common::Folders& folders) {
  common::printLine("Settings are kept in {}, results in {}", folderText(folders.config),
                    folderText(folders.data));
}

}  // namespace velorin::app
