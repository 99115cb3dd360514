// Request targets against the web root. Property: every target that resolves to a file
// names a file inside the root.
#include <fstream>

#include "bridge/web_root.h"
#include "fuzz/fuzz_support.h"

using namespace velorin;

namespace {

// A small web folder with a file beside it (outside) and a link that leads there.
const bridge::WebRoot& webRoot() {
  static const bridge::WebRoot root = [] {
    const auto base = fuzz::scratchFolder();
    std::filesystem::create_directories(base / "web" / "templates");
    std::ofstream(base / "web" / "templates" / "index.html") << "<h1>index</h1>";
    std::ofstream(base / "web" / "bridge.js") << "export {};";
    std::ofstream(base / "secret.txt") << "top secret";
    std::error_code ignored;
    std::filesystem::create_symlink(base / "secret.txt", base / "web" / "link-out.txt", ignored);
    return bridge::WebRoot(base / "web");
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& root = webRoot();
  const auto resolved = root.resolve(fuzz::textOf(data, size));
  if (resolved.kind != bridge::ResolvedTarget::Kind::File) return 0;
  const auto folder = std::filesystem::canonical(root.folder()).string() + "/";
  fuzz::require(resolved.file.string().starts_with(folder), "a served file lies inside the root");
  return 0;
}
