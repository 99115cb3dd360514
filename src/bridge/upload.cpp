#include "bridge/upload.h"

#include "common/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace velorin::bridge {
UploadedFile::UploadedFile(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::system_error(error, "Cannot make the upload folder " + folder.string());
  ::chmod(folder.c_str(), S_IRWXU);
  std::string pattern = (folder / "upload-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp makes a new file of a name nobody else chose, readable by the user alone.
  descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor_ < 0)
    throw std::system_error(errno, std::generic_category(), "Cannot make a file in " + pattern);
  path_ = name.data();
}

UploadedFile::~UploadedFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

int UploadedFile::releaseDescriptor() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

std::optional<std::string> Upload::parameter(std::string_view name) const {
  const auto found = query.find(name);
  if (found == query.end()) return std::nullopt;
  return found->second;
}

std::optional<std::map<std::string, std::string, std::less<>>> decodeQuery(std::string_view query) {
  std::map<std::string, std::string, std::less<>> parameters;
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    const auto form = common::PercentForm::Form;
    const auto name = common::percentDecoded(pair.substr(0, equals), form);
    const auto value = common::percentDecoded(
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), form);
    if (!name || !value || !parameters.emplace(*name, *value).second) return std::nullopt;
  }
  return parameters;
}

}  // namespace velorin::bridge
