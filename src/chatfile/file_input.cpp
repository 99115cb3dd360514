#include "chatfile/file_input.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "chatfile/chat_file_error.h"

namespace velorin::chatfile {
namespace {

constexpr std::size_t kInputBytes = 64 * 1024;
constexpr std::size_t kOutputBytes = 256 * 1024;
constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};
// zlib's window bits for a gzip stream (the 16 asks for the gzip wrapper).
constexpr int kGzipWindowBits = 15 + 16;

[[noreturn]] void fail(const std::string& reason) {
  throw TextError(std::nullopt, reason);
}

}  // namespace

FileInput::FileInput(const std::filesystem::path& path)
    : _input(kInputBytes), _output(kOutputBytes) {
  _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (_fd < 0) {
    if (errno == ENOENT) fail("no such file");
    fail(fmt::format("cannot be opened: {}", std::strerror(errno)));
  }
  struct stat status {};
  if (::fstat(_fd, &status) != 0) fail(fmt::format("cannot be read: {}", std::strerror(errno)));
  if (S_ISDIR(status.st_mode)) fail("is a folder, not a file");
  _size = static_cast<std::uint64_t>(status.st_size);

  // The first bytes tell a gzip stream from plain text.
  const std::size_t first = readFile(_input.data(), _input.size());
  const bool gzip = first >= 2 && std::memcmp(_input.data(), kGzipMagic, 2) == 0;
  if (!gzip) {
    _pending = std::string_view(_input.data(), first);
    return;
  }
  _stream = std::make_unique<z_stream>();
  if (inflateInit2(_stream.get(), kGzipWindowBits) != Z_OK) {
    _stream.reset();
    fail("cannot start decompressing");
  }
  _stream->next_in = reinterpret_cast<Bytef*>(_input.data());
  _stream->avail_in = static_cast<uInt>(first);
}

FileInput::~FileInput() {
  if (_stream) inflateEnd(_stream.get());
  if (_fd >= 0) ::close(_fd);
}

std::size_t FileInput::readFile(char* into, std::size_t capacity) {
  std::size_t total = 0;
  while (total < capacity && !_fileEnded) {
    const ssize_t count = ::read(_fd, into + total, capacity - total);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(fmt::format("cannot be read: {}", std::strerror(errno)));
    }
    if (count == 0) _fileEnded = true;
    total += static_cast<std::size_t>(count);
  }
  _bytesRead += total;
  return total;
}

std::string_view FileInput::read() {
  if (_stream) return inflateSome();
  if (!_pending.empty()) return std::exchange(_pending, {});
  return std::string_view(_input.data(), readFile(_input.data(), _input.size()));
}

std::string_view FileInput::inflateSome() {
  auto& stream = *_stream;
  stream.next_out = reinterpret_cast<Bytef*>(_output.data());
  stream.avail_out = static_cast<uInt>(_output.size());
  while (stream.avail_out == _output.size()) {
    if (stream.avail_in == 0) {
      if (_fileEnded) {
        if (_streamEnded) return {};
        fail(fmt::format("the gzip stream is cut short: the file ends after {} bytes", _bytesRead));
      }
      stream.next_in = reinterpret_cast<Bytef*>(_input.data());
      stream.avail_in = static_cast<uInt>(readFile(_input.data(), _input.size()));
      continue;
    }
    if (_streamEnded) {
      // Another gzip member follows the one that ended.
      if (inflateReset(&stream) != Z_OK) fail("cannot go on decompressing");
      _streamEnded = false;
    }
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      _streamEnded = true;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      const std::uint64_t at = _bytesRead - stream.avail_in;
      fail(fmt::format("the gzip data is corrupt near byte {}: {}", at,
                       stream.msg != nullptr ? stream.msg : "unreadable"));
    }
  }
  return std::string_view(_output.data(), _output.size() - stream.avail_out);
}

}  // namespace velorin::chatfile
