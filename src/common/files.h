#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velorin::common {

// Replaces `path` with `content` so that a crash or a full disk never leaves a truncated
// file: the text goes to a temporary file beside it, is flushed to disk, then renamed over
// the old one. With `ownerOnly` the temporary file is created readable and writable by the
// user alone from its first byte. Throws std::system_error on failure (the old file stays).
void writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         bool ownerOnly = false);

// Removes the temporary files that writes of `path` left behind when their process was
// killed midway ("<file>.tmp-<pid>-<n>" of a process that no longer runs). Every write
// does this first, so temporaries never pile up.
void removeLeftoverTemporaries(const std::filesystem::path& path);

// The whole content of a file, or nothing when it cannot be opened.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// True when a name that comes from outside can safely become one path component: not
// empty, not "." or "..", and free of "/", "\" and NUL.
bool isPlainPathComponent(std::string_view name);

}  // namespace velorin::common
