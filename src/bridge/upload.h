#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velorin::bridge {

// A file that a page uploaded, kept in a temporary file whose name the bridge chose (never
// the sender). The file is removed when the object goes.
class UploadedFile {
 public:
  // Creates a new, empty temporary file (readable by the user alone) in `folder`, which is
  // made when missing. Throws std::system_error when it cannot.
  explicit UploadedFile(const std::filesystem::path& folder);
  ~UploadedFile();
  UploadedFile(const UploadedFile&) = delete;
  UploadedFile& operator=(const UploadedFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Hands the open file descriptor over (once): the receiver writes the body into it.
  int releaseDescriptor();

 private:
  std::filesystem::path path_;
  int descriptor_ = -1;
};

// One received upload: the file and the decoded query parameters of its address.
struct Upload {
  std::shared_ptr<const UploadedFile> file;
  std::map<std::string, std::string, std::less<>> query;

  // The parameter's value, or nothing when the address has none.
  std::optional<std::string> parameter(std::string_view name) const;
};

// What the bridge answers an upload: an HTTP status and a JSON body.
struct UploadAnswer {
  unsigned status = 200;
  boost::json::value body;
};

// Runs on the bridge's command threads once the whole file has arrived; may keep the file
// (its shared pointer) for as long as it needs it.
using UploadHandler = std::function<UploadAnswer(Upload upload)>;

// The decoded parameters of a query text ("a=1&b=x%20y"); "+" stands for a space. A
// parameter with a malformed escape, or one given twice, makes the whole query nothing.
std::optional<std::map<std::string, std::string, std::less<>>> decodeQuery(std::string_view query);

}  // namespace velorin::bridge
