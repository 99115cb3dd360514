#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velorin::common {

// Where the program keeps its files. Every part takes its paths from `folders()`.
struct Folders {
  // The settings: config.ini, services.ini, channels.ini.
  std::filesystem::path config{"config"};
  // The results and everything else the program writes: channels/, uploads/,
  // browser-profile/.
  std::filesystem::path data{"data"};
  // The sandbox's own home, with a config/ and a data/ of its own.
  std::filesystem::path sandbox{"sandbox"};
  // Whether `config` holds secrets that nobody else may list: made user-only when created.
  bool privateConfig = false;

  bool operator==(const Folders&) const = default;
};

// A home folder's config/, data/ and sandbox/: the layout of a run from a source checkout.
// An empty home gives the relative names, meant from the current folder.
Folders homeFolders(const std::filesystem::path& home);

// What the folder choice looks at.
struct FolderClues {
  // The folder given with --home.
  std::optional<std::filesystem::path> home;
  // The folder the program was started in.
  std::filesystem::path current;
  // Whether the program runs installed (its pages under ../share/velorin/web) rather than
  // from a build tree.
  bool installed = false;
  // The environment: a variable's value, or nothing when it is not set.
  std::function<std::optional<std::string>(std::string_view)> environment;
};

// The home folder (or the environment) cannot give the folders.
class FoldersError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folders the program uses. With --home, that folder's layout; started in a folder that
// has config/ or data/, or from a build tree, the current folder's (as relative names);
// otherwise the user's folders: settings in $XDG_CONFIG_HOME/velorin (~/.config/velorin),
// data/ and sandbox/ in $XDG_DATA_HOME/velorin (~/.local/share/velorin). Throws FoldersError
// when neither XDG_CONFIG_HOME/XDG_DATA_HOME nor HOME names a folder.
Folders chooseFolders(const FolderClues& clues);

// The folders in use: the current folder's config/, data/ and sandbox/ until `useFolders`.
const Folders& folders();
// Sets the folders in use; called at start, before any other thread runs.
void useFolders(Folders chosen);

// Creates a private settings folder (`privateConfig`) that is missing, user-only; a home
// folder's config/ is made when its first file is written, as it always was. Throws
// std::filesystem::filesystem_error.
void makeConfigFolder(const Folders& chosen);

}  // namespace velorin::common
