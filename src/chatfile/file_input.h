#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velorin::chatfile {

// The text of a file, read piece by piece: as it is, or decompressed when the file starts
// with the gzip magic bytes (whatever its name). Holds one piece at a time, so the whole
// file is never in memory. Several gzip members one after the other read as one text.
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
  std::uint64_t bytesRead() const { return _bytesRead; }
  std::uint64_t size() const { return _size; }

 private:
  struct Inflater;

  std::size_t readFile(char* into, std::size_t capacity);
  std::string_view inflateSome();

  int _fd = -1;
  std::uint64_t _size = 0;
  std::uint64_t _bytesRead = 0;
  std::vector<char> _input;
  std::vector<char> _output;
  std::string_view _pending;  // read but not yet handed out (the bytes that identified the file)
  std::unique_ptr<z_stream> _stream;
  bool _streamEnded = false;
  bool _fileEnded = false;
};

}  // namespace velorin::chatfile
