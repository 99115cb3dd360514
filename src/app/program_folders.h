#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "common/folders.h"

namespace velorin::app {

// The option that names the home folder: "--home DIR" before everything else.
inline constexpr std::string_view kHomeOption = "--home";

// The folder of the pages: web/ beside the executable in a build tree, else the installed
// program's ../share/velorin/web.
std::filesystem::path webFolder();

// Takes a leading "--home DIR" off `arguments`, chooses the program's folders from it, the
// current folder, the environment and where the program runs (common::chooseFolders), and
// puts them in use. Throws common::FoldersError, also for "--home" without a folder.
void useProgramFolders(std::vector<std::string_view>& arguments);

// The console line that says where the settings and the results are kept.
void printFolders(const common::Folders& folders);

}  // namespace velorin::app
