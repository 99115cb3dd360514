#pragma once

#include <filesystem>
#include <string>

namespace velorin::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes. Tests run in parallel processes, so every folder name is unique.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velorin::testing
