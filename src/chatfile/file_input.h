#pragma once

#include <zlib.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velorin::chatfile {

// The text of a file, read piece by piece: as it is, or decompressed when the file starts
// with the gzip magic bytes (whatever its name). Holds one piece at a time, so the whole
// file is never in memory. Several gzip members one after the other read as one text.
// A gzip file is decompressed on a thread of its own, a few pieces ahead of the reader, so
// that decompressing and whatever the reader does with the text run side by side.
class FileInput {
 public:
  // Opens the file. Throws TextError when it does not exist, is a folder or cannot be read.
  explicit FileInput(const std::filesystem::path& path);
  ~FileInput();
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  // The next piece of text; empty once the text has ended. The piece stays valid until the
  // next call. Throws TextError when reading fails or a gzip stream is corrupt or cut short.
  std::string_view read();

  bool compressed() const { return _stream != nullptr; }
  // Bytes of the file itself read so far, and its size: how far through it the reader is.
  std::uint64_t bytesRead() const { return _bytesRead.load(std::memory_order_relaxed); }
  std::uint64_t size() const { return _size; }

 private:
  // Decompressed pieces that may wait for the reader.
  static constexpr std::size_t kPiecesAhead = 4;

  // A file descriptor, closed when it goes (also when the constructor fails).
  class OwnedFd {
   public:
    explicit OwnedFd(int fd) : _fd(fd) {}
    ~OwnedFd();
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return _fd; }

   private:
    int _fd;
  };
  // A z_stream being inflated, ended when it goes.
  struct InflateEnd {
    void operator()(z_stream* stream) const;
  };

  std::size_t readFile(char* into, std::size_t capacity);
  std::string_view inflateSome(std::vector<char>& output);
  void inflateAhead();
  std::string_view nextInflated();

  OwnedFd _fd;
  std::uint64_t _size = 0;
  std::atomic<std::uint64_t> _bytesRead = 0;
  std::vector<char> _input;
  std::string_view _pending;  // read but not yet handed out (the bytes that identified the file)
  std::unique_ptr<z_stream, InflateEnd> _stream;
  bool _streamEnded = false;
  bool _fileEnded = false;

  // The decompressing thread's pieces, used in turn: pieces [_released, _filled) are
  // decompressed and not yet let go by the reader, which holds the one it was handed last
  // until it reads again.
  std::array<std::vector<char>, kPiecesAhead> _pieces;
  std::array<std::size_t, kPiecesAhead> _pieceSizes{};
  std::mutex _mutex;
  std::condition_variable _changed;
  std::uint64_t _filled = 0;
  std::uint64_t _taken = 0;
  std::uint64_t _released = 0;
  bool _ended = false;     // the decompressing thread has handed its last piece (or failed)
  bool _stopping = false;  // the reader has gone
  std::exception_ptr _failure;
  std::thread _inflating;  // declared last: started once everything else is in place
};

}  // namespace velorin::chatfile
