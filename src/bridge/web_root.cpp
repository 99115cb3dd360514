#include "bridge/web_root.h"

#include "common/files.h"
#include "common/text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace velorin::bridge {
namespace {

using Kind = ResolvedTarget::Kind;

// Decodes %XX escapes of one path segment. An escape that hides a character with a
// meaning in paths (".", "/", "\", "%", NUL) refuses the whole segment: the segment
// itself cannot hold "/", "\" or a "%" that is no escape, nor NUL, and its own dots stay.
std::optional<std::string> decodeSegment(std::string_view segment) {
  auto decoded = common::percentDecoded(segment, common::PercentForm::Plain);
  if (!decoded) return std::nullopt;
  if (decoded->find_first_of(std::string_view("/\\%\0", 4)) != std::string::npos)
    return std::nullopt;
  if (std::count(decoded->begin(), decoded->end(), '.') !=
      std::count(segment.begin(), segment.end(), '.'))
    return std::nullopt;
  return decoded;
}

bool startsWithPath(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  auto [prefixEnd, pathAt] = std::mismatch(prefix.begin(), prefix.end(), path.begin(), path.end());
  return prefixEnd == prefix.end();
}

}  // namespace

WebRoot::WebRoot(const std::filesystem::path& folder)
    : folder_(std::filesystem::canonical(folder)) {}

std::string_view targetPath(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

ResolvedTarget WebRoot::resolve(std::string_view target) const {
  const std::string_view path = targetPath(target);
  if (!path.starts_with('/') || path.find('\\') != std::string_view::npos)
    return {Kind::Forbidden, {}};
  std::filesystem::path relative;
  std::string_view rest = path.substr(1);
  while (true) {
    const auto slash = rest.find('/');
    const auto decoded = decodeSegment(rest.substr(0, slash));
    if (!decoded || !common::isPlainPathComponent(*decoded)) return {Kind::Forbidden, {}};
    relative /= *decoded;
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  std::error_code error;
  const auto file = std::filesystem::canonical(folder_ / relative, error);
  if (error) return {Kind::NotFound, {}};
  if (!startsWithPath(file, folder_)) return {Kind::Forbidden, {}};
  if (!std::filesystem::is_regular_file(file, error)) return {Kind::NotFound, {}};
  return {Kind::File, file};
}

bool WebRoot::isInside(const std::filesystem::path& file, std::string_view subfolder) const {
  return startsWithPath(file, folder_ / subfolder);
}

std::string_view contentTypeFor(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  }};
  const std::string extension = file.extension().string();
  for (const auto& [known, type] : kTypes)
    if (extension == known) return type;
  return "application/octet-stream";
}

}  // namespace velorin::bridge
