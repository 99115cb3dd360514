#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velorin::testing {

// The text in gzip form.
std::string gzipped(std::string_view text);

// Writes `content` to `path` as it is.
void writeBytes(const std::filesystem::path& path, std::string_view content);

// A small chat replay comment record: posted at `createdAt`, `offset` seconds into video
// 555 of channel 1001.
std::string commentText(std::string_view body, std::string_view createdAt, double offset,
                        std::string_view displayName = "Viewer");

// A chat file that cannot be analysed, and a piece of the message that must name its fault.
// The file is written under its `name` into a folder; the path and folder cases are made
// from their name (the name of a file never written, the name of a folder).
struct BadChatFile {
  enum class Kind { file, missingPath, folder };

  std::string name;
  std::string content;
  std::string expected;
  Kind kind = Kind::file;

  // Creates the case inside `folder` and answers its path.
  std::filesystem::path make(const std::filesystem::path& folder) const;
};

// One case of each kind of bad input.
std::vector<BadChatFile> badChatFiles();

}  // namespace velorin::testing
