#pragma once

#include <filesystem>
#include <string_view>

namespace velorin::bridge {

// What a request target names inside the web folder.
struct ResolvedTarget {
  enum class Kind {
    File,       // a regular file inside the folder
    NotFound,   // a well-formed path that names no regular file
    Forbidden,  // a path that is malformed or leads outside the folder
  };
  Kind kind;
  std::filesystem::path file;  // set for Kind::File: the file's canonical path
};

// The folder whose files the bridge serves. Nothing outside it is ever served: ".." and
// "." segments, encoded dots, slashes and backslashes, targets that are not a plain path
// and symbolic links that lead out are refused.
class WebRoot {
 public:
  // Throws std::filesystem::filesystem_error when the folder does not exist.
  explicit WebRoot(const std::filesystem::path& folder);

  const std::filesystem::path& folder() const { return folder_; }
  ResolvedTarget resolve(std::string_view target) const;
  // True when `file` (a canonical path) lies inside `subfolder` of the web folder.
  bool isInside(const std::filesystem::path& file, std::string_view subfolder) const;

 private:
  std::filesystem::path folder_;
};

// The path part of a request target (before "?" or "#").
std::string_view targetPath(std::string_view target);

// The Content-Type of a file, by its extension.
std::string_view contentTypeFor(const std::filesystem::path& file);

}  // namespace velorin::bridge
