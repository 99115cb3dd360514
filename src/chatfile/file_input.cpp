/*
 * Reads a file as a sequence of text pieces, inflating it on the way when it opens with the gzip
 * magic bytes. The constructor looks at the first block and settles the path: plain text is then
 * read on the caller's thread, while gzip data goes from readFile through inflateSome into a ring
 * of buffers that a second thread fills and nextInflated empties. The counters of that ring, the
 * end flag and the failure are shared under one mutex, and one condition variable wakes either
 * side.
 */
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

FileInput::OwnedFd::~OwnedFd() {
  if (_fd >= 0) ::close(_fd);
}

void FileInput::InflateEnd::operator()(z_stream* stream) const {
  inflateEnd(stream);
  std::default_delete<z_stream>()(stream);
}

FileInput::FileInput(const std::filesystem::path& path)
    : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (_fd.get() < 0) {
    if (errno == ENOENT) fail("no such file");
    fail(fmt::format("cannot be opened: {}", std::strerror(errno)));
  }
  struct stat status {};
  if (::fstat(_fd.get(), &status) != 0)
    fail(fmt::format("cannot be read: {}", std::strerror(errno)));
  if (S_ISDIR(status.st_mode)) fail("is a folder, not a file");
  _size = static_cast<std::uint64_t>(status.st_size);
  _input.resize(kInputBytes);

  // The first bytes tell a gzip stream from plain text.
  const std::size_t first = readFile(_input.data(), _input.size());
  // A file of fewer than two bytes, an empty one included, counts as plain text.
  const bool gzip = first >= 2 && std::memcmp(_input.data(), kGzipMagic, 2) == 0;
  if (!gzip) {
    _pending = std::string_view(_input.data(), first);
    return;
  }
  // Held by a plain unique_ptr until inflateInit2 succeeds, so that inflateEnd runs only on an
  // initialised stream.
  auto stream = std::make_unique<z_stream>();
  if (inflateInit2(stream.get(), kGzipWindowBits) != Z_OK) fail("cannot start decompressing");
  _stream.reset(stream.release());
  _stream->next_in = reinterpret_cast<Bytef*>(_input.data());
  _stream->avail_in = static_cast<uInt>(first);
  for (auto& piece : _pieces)
    piece.resize(kOutputBytes);
  // From here on the input buffer, the z_stream and both end flags belong to the new thread.
  _inflating = std::thread([this] { inflateAhead(); });
}

FileInput::~FileInput() {
  if (_inflating.joinable()) {
    {
      const std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _changed.notify_all();
    // The thread uses the members, so it has to finish before they are destroyed; a piece it is
    // inflating is completed first.
    _inflating.join();
  }
}

std::size_t FileInput::readFile(char* into, std::size_t capacity) {
  std::size_t total = 0;
  // read() may return less than asked, so it repeats until the buffer is full or a count of 0
  // marks the end.
  while (total < capacity && !_fileEnded) {
    const ssize_t count = ::read(_fd.get(), into + total, capacity - total);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(fmt::format("cannot be read: {}", std::strerror(errno)));
    }
    if (count == 0) _fileEnded = true;
    total += static_cast<std::size_t>(count);
  }
  _bytesRead.fetch_add(total, std::memory_order_relaxed);
  return total;
}

std::string_view FileInput::read() {
  if (_stream) return nextInflated();
  // The block that identified the file goes out once, before the next readFile overwrites the same
  // buffer.
  if (!_pending.empty()) return std::exchange(_pending, {});
  return std::string_view(_input.data(), readFile(_input.data(), _input.size()));
}

// The decompressing thread: fills the pieces in turn, each once the reader has let it go,
// until the text ends, the file fails or the reader goes.
void FileInput::inflateAhead() {
  try {
    for (;;) {
      std::vector<char>* piece = nullptr;
      {
        std::unique_lock lock(_mutex);
        // With four pieces filled and none released it waits; one release makes the difference 3,
        // and piece 4 % 4 = 0 is filled again.
        _changed.wait(lock, [this] { return _stopping || _filled - _released < kPiecesAhead; });
        if (_stopping) return;
        piece = &_pieces[_filled % kPiecesAhead];
      }
      // Inflates without the lock, so the reader can take finished pieces meanwhile. The reader
      // does not touch this piece until _filled counts it.
      const std::size_t size = inflateSome(*piece).size();
      {
        const std::lock_guard lock(_mutex);
        _pieceSizes[_filled % kPiecesAhead] = size;
        ++_filled;
        _ended = size == 0;
      }
      _changed.notify_all();
      if (size == 0) return;
    }
  } catch (...) {
    {
      const std::lock_guard lock(_mutex);
      // An exception must not leave the thread, so it is kept for the reader to rethrow.
      _failure = std::current_exception();
      _ended = true;
    }
    _changed.notify_all();
  }
}

// The reader's side: lets the piece handed out last go and takes the next, waiting for it.
std::string_view FileInput::nextInflated() {
  std::unique_lock lock(_mutex);
  if (_released < _taken) {
    _released = _taken;
    _changed.notify_all();
  }
  _changed.wait(lock, [this] { return _taken < _filled || _ended; });
  // Reached only when no filled piece is left, so the text inflated before a failure is delivered
  // first.
  if (_taken == _filled) {
    if (_failure) std::rethrow_exception(_failure);
    return {};
  }
  const std::size_t at = _taken % kPiecesAhead;
  ++_taken;
  return std::string_view(_pieces[at].data(), _pieceSizes[at]);
}

std::string_view FileInput::inflateSome(std::vector<char>& output) {
  auto& stream = *_stream;
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  // Ends as soon as a call yields output, so a piece may be partly full; an empty result means the
  // end of the text.
  while (stream.avail_out == output.size()) {
    if (stream.avail_in == 0) {
      if (_fileEnded) {
        // The file may end only between gzip members; ending inside one means it was cut short.
        if (_streamEnded) return {};
        fail(
            fmt::format("the gzip stream is cut short: the file ends after {} bytes", bytesRead()));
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
      // Input not yet consumed is subtracted: 65536 bytes read with 1000 left over gives 64536.
      const std::uint64_t at = bytesRead() - stream.avail_in;
      fail(fmt::format("the gzip data is corrupt near byte {}: {}", at,
                       stream.msg != nullptr ? stream.msg : "unreadable"));
    }
  }
  return std::string_view(output.data(), output.size() - stream.avail_out);
}

}  // namespace velorin::chatfile
