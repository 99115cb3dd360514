#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chatfile/chat_file_error.h"

namespace velorin::chatfile {

// Where the scanner hands what it finds in a chat file's text.
class ScanSink {
 public:
  // A comment record's object: `beginComment` at its "{", its text in one or more pieces
  // (the "{" and "}" included), then `endComment`.
  virtual void beginComment(TextPosition at) = 0;
  virtual void commentText(std::string_view piece) = 0;
  virtual void endComment() = 0;
  // The whole object text of the top-level member "video" or "streamer".
  virtual void member(std::string_view key, std::string&& text, TextPosition at) = 0;

 protected:
  ~ScanSink() = default;
};

// Finds the comment records of a chat file in its text, fed piece by piece, in one pass and
// without holding the text: a top-level object with a "comments" array of comment objects
// (its "video" and "streamer" members, before or after the comments, are handed whole;
// other members are skipped), or a top-level array of comment objects.
//
// The scanner checks the structure around the comments and skips over strings and nested
// values; what is inside a comment object is left to whoever parses it. Faults are thrown
// as TextError with the position where they were found: text that is not JSON or is cut
// short, JSON of another shape, a comment larger than kLargestComment.
class JsonScanner {
 public:
  static constexpr std::size_t kLargestComment = 1024 * 1024;
  static constexpr std::size_t kLargestMember = 64 * 1024;

  explicit JsonScanner(ScanSink& sink) : _sink(sink) {}

  void feed(std::string_view text);
  // The text has ended: throws unless it held one whole value of an accepted shape.
  void finish();

  std::uint64_t commentCount() const { return _comments; }

 private:
  enum class State : std::uint8_t {
    start,          // before the top-level value
    topKeyOrEnd,    // after the top-level "{"
    topKey,         // after a "," between top-level members
    topKeyText,     // inside a top-level member's key
    topColon,       // after a top-level key
    topValue,       // before a top-level member's value
    topScalar,      // inside a top-level member's value that is not an object or array
    topAfterValue,  // after a top-level member's value
    elementOrEnd,   // after the "[" of the comments
    element,        // after a "," between comments
    afterElement,   // after a comment
    nested,         // inside a comment, a kept member or a skipped value
    done,           // after the top-level value
  };
  // What the value being walked through in `nested` is.
  enum class Nested : std::uint8_t { comment, member, skipped };

  std::size_t step(std::string_view text, std::size_t at);
  void readKeyByte(char c);
  std::size_t startMemberValue(char c, std::size_t at);
  void endTopObject();
  void endComments();
  void beginNested(Nested kind);
  // Walks through a nested value: a block of kBlockBytes at a time where it can (walkBlock,
  // which answers false, having changed nothing, for a block it leaves to walkBytes), else a
  // byte at a time up to `end` (walkBytes). Both answer, or move `i` to, where they stopped.
  static constexpr std::size_t kBlockBytes = 64;
  std::size_t walkNested(std::string_view text, std::size_t at);
  bool walkBlock(const unsigned char* bytes, std::size_t& i, bool& ended);
  std::size_t walkBytes(const unsigned char* bytes, std::size_t i, std::size_t end, bool& ended);
  void keepNested(std::string_view piece);
  void endNested();
  void newLine(std::uint64_t offset);
  TextPosition positionOf(std::uint64_t offset) const;
  [[noreturn]] void fault(const std::string& reason) const;
  [[noreturn]] void unexpected(char c) const;

  ScanSink& _sink;
  State _state = State::start;
  bool _arrayAtTop = false;
  bool _sawComments = false;

  // Position bookkeeping: bytes before the current piece, and where the current line began.
  std::uint64_t _pieceStart = 0;
  std::uint64_t _line = 1;
  std::uint64_t _lineStart = 0;  // byte offset of the current line's first byte
  std::uint64_t _cursor = 0;     // byte offset of the byte being looked at

  std::string _key;  // the top-level key being read, as far as any key looked for
  bool _keyEscaped = false;
  bool _keyOther = false;  // the key is none of those looked for

  Nested _nested = Nested::skipped;
  std::string _openers;  // the open "{" and "[" of the value being walked through
  bool _inString = false;
  bool _escaped = false;
  std::uint64_t _nestedBytes = 0;
  std::string _memberText;
  std::string _memberKey;
  TextPosition _nestedAt;
  std::uint64_t _comments = 0;
};

}  // namespace velorin::chatfile
