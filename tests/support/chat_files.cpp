/*
 * Builds chat inputs for tests, mainly a table of files that cannot be analysed, each paired with
 * the message expected for it. badChatFiles only prepares the cases in memory, using commentText
 * for valid records and gzipped for compressed ones; nothing reaches the disk until make is called
 * on a case. Many expected messages give a line and column counted in the case's exact text, so
 * changing a record, blank or line break there moves them. Failures in zlib or in writing a file
 * throw std::runtime_error.
 */
#include "support/chat_files.h"

#include <fmt/format.h>
#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace velorin::testing {

std::string gzipped(std::string_view text) {
  z_stream stream{};
  // 15 is zlib's largest window; adding 16 asks for a gzip header and trailer instead of zlib's
  // own.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // The bound is large enough for the whole result, which lets a single deflate call with Z_FINISH
  // complete the stream.
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  // Called before the status is checked, so the stream's memory is freed on failure too. total_out
  // stays readable afterwards.
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(stream.total_out);
  return out;
}

void writeBytes(const std::filesystem::path& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Flushing here brings a write error to light; the destructor would swallow it.
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string commentText(std::string_view body, std::string_view createdAt, double offset,
                        std::string_view displayName) {
  // Doubled braces come out as single ones. The texts go in unescaped, so a quote or backslash in
  // them must already be escaped for JSON.
  return fmt::format(R"({{"_id":"c","created_at":"{}","channel_id":"1001","content_type":"video",)"
                     R"("content_id":"555","content_offset_seconds":{},)"
                     R"("commenter":{{"display_name":"{}","_id":"7"}},"message":{{"body":"{}"}}}})",
                     createdAt, offset, displayName, body);
}

// `folder` must exist for the file cases. A missingPath case creates nothing and only answers the
// path.
std::filesystem::path BadChatFile::make(const std::filesystem::path& folder) const {
  const auto path = folder / name;
  switch (kind) {
    case Kind::file:
      writeBytes(path, content);
      break;
    case Kind::folder:
      std::filesystem::create_directories(path);
      break;
    case Kind::missingPath:
      break;
  }
  return path;
}

std::vector<BadChatFile> badChatFiles() {
  const std::string good = commentText("LUL", "2020-05-04T12:00:05Z", 5);
  const std::string noOffset =
      R"({"created_at":"2020-05-04T12:00:05Z","commenter":{},"message":{"body":"x"}})";
  const std::string whole = "{\"comments\":[" + good + "]}";
  // In truncated.json the second line holds 40 characters, so the text ends at column 41. In
  // broken-inside.json "tru" begins at column 16, and in no-offset.json two blanks put the record
  // at column 3. The binary case passes its length, 9, because a plain literal would end at its
  // first zero byte.
  return {
      {"not-json.json", "hello", "line 1, column 1: not JSON"},
      {"truncated.json", "{\"comments\":[" + good + ",\n" + good.substr(0, 40),
       "line 2, column 41: not JSON: the text ends inside comment 2"},
      {"broken-inside.json", "[" + good + ",\n{\"created_at\": tru}]",
       "line 2, column 16: not JSON"},
      {"other-shape.json", R"({"video":{"id":"555"}})", "JSON of another shape"},
      {"no-offset.json", "[" + good + ",\n  " + noOffset + "]",
       "line 2, column 3: comment 2 has no content_offset_seconds"},
      {"empty.json", "", "the file is empty"},
      {"binary.json",
       std::string("\x7f"
                   "ELF\x02\x01\x01\x00\x00",
                   9),
       "a binary file, not JSON"},
      {"missing.json", "", "no such file", BadChatFile::Kind::missingPath},
      {"folder.json", "", "is a folder, not a file", BadChatFile::Kind::folder},
      {"cut-short.json.gz", gzipped(whole).substr(0, gzipped(whole).size() / 2),
       "the gzip stream is cut short"},
      {"bad-line.txt", "[0:00:05] Oakleaf: hi\n[0:00:06] Brindle hello\n",
       "line 2: not a chat line of the form \"[H:MM:SS] Name: message\""},
      {"untimed.txt", "Oakleaf: hello chat\nBrindle: hi\n",
       "line 1: the chat log gives no message times"},
      {"two-on-a-line.jsonl", good + "\n" + good + ", " + good + "\n",
       "line 2: the line is not one JSON object"},
      {"no-time.json",
       "[{\"action_type\": \"text_message\", \"message\": \"hi\", \"time_in_seconds\": 5},\n"
       " {\"action_type\": \"text_message\", \"message\": \"LUL\"}]",
       "line 2, column 2: message 2 has no time_in_seconds number"},
  };
}

}  // namespace velorin::testing
