#include "chatfile/json_scanner.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velorin::chatfile {
namespace {

// Writes down what the scanner hands over, one line per comment or member.
class Recorder final : public ScanSink {
 public:
  void beginComment(TextPosition at) override {
    _current = fmt::format("comment@{}:{} ", at.line, at.column);
  }
  void commentText(std::string_view piece) override { _current.append(piece); }
  void endComment() override { found.push_back(std::move(_current)); }
  void member(std::string_view key, std::string&& text, TextPosition at) override {
    found.push_back(fmt::format("{}@{}:{} {}", key, at.line, at.column, text));
  }

  std::vector<std::string> found;

 private:
  std::string _current;
};

std::vector<std::string> scanInPieces(std::string_view text, std::size_t pieceSize) {
  Recorder recorder;
  JsonScanner scanner(recorder);
  for (std::size_t at = 0; at < text.size(); at += pieceSize)
    scanner.feed(text.substr(at, pieceSize));
  scanner.finish();
  return recorder.found;
}

// Texts and values that look like structure ("}", "]", escaped quotes) inside comments and
// skipped members, the video after the comments, and line breaks that move positions. The
// byte order mark at the start counts in the first line's columns.
constexpr std::string_view kChatFile =
    "\xEF\xBB\xBF{\"streamer\": {\"name\": \"Some}One\", \"id\": 1001},\n"
    " \"skipped\": [1, {\"a\": \"]\\\"}\"}], \"n\": -1.5e3, \"t\": true,\n"
    " \"comments\": [\n"
    "  {\"message\": {\"body\": \"a \\\"quoted\\\" } brace\"}, \"x\": [[], {}]},\n"
    "  {\"message\": {\"body\": \"\\\\\"}}\n"
    " ],\n"
    " \"video\": {\"id\": \"555\", \"title\": \"{[\"}\n"
    "}\n";

TEST(JsonScanner, FindsCommentsAndMembersWhereverThePiecesOfTextEnd) {
  const std::vector<std::string> expected = {
      R"(streamer@1:17 {"name": "Some}One", "id": 1001})",
      R"(comment@4:3 {"message": {"body": "a \"quoted\" } brace"}, "x": [[], {}]})",
      R"(comment@5:3 {"message": {"body": "\\"}})",
      R"(video@7:11 {"id": "555", "title": "{["})",
  };
  EXPECT_EQ(scanInPieces(kChatFile, kChatFile.size()), expected);
  for (std::size_t size = 1; size < 8; ++size)
    EXPECT_EQ(scanInPieces(kChatFile, size), expected) << "pieces of " << size << " bytes";
}

TEST(JsonScanner, ReadsATopLevelArrayOfComments) {
  EXPECT_THAT(scanInPieces("[{\"a\":1},{\"b\":[2]}]", 3),
              ::testing::ElementsAre("comment@1:2 {\"a\":1}", "comment@1:10 {\"b\":[2]}"));
  EXPECT_THAT(scanInPieces(" [ ] ", 1), ::testing::IsEmpty());
  EXPECT_THAT(scanInPieces("{\"comments\":[]}", 1), ::testing::IsEmpty());
}

struct Fault {
  std::string text;
  std::string reason;
  TextPosition at;
};

TEST(JsonScanner, NamesEachFaultAndWhereItIs) {
  const Fault faults[] = {
      {"", "the file is empty", {1, 1}},
      {" \n ", "the file holds no JSON value", {2, 2}},
      {"\x89PNG", "a binary file, not JSON", {1, 1}},
      {"hello", "not JSON: unexpected 'h'", {1, 1}},
      {"\"text\"", "JSON of another shape: the top level is neither", {1, 1}},
      {"{\"a\": 1}", "JSON of another shape: no \"comments\" array", {1, 8}},
      {"{\"comments\": {}}", "JSON of another shape: \"comments\" is not an array", {1, 14}},
      {"{\"comments\": [], \"comments\": []}",
       "JSON of another shape: a second \"comments\" member",
       {1, 30}},
      {"[{}, 7]", "JSON of another shape: comment 2 is not an object", {1, 6}},
      {"[{}, ]", "not JSON: unexpected ']'", {1, 6}},
      {"[{\"a\": [}]", "not JSON: unexpected '}'", {1, 9}},
      {"[{\"a\": \"x\ny\"}]", "not JSON: the byte 0x0A inside a text", {1, 10}},
      {"[{}] []", "not JSON: more text after the end of the JSON value", {1, 6}},
      {"{\"comments\": [{}", "not JSON: the text ends before", {1, 17}},
      {"{\"comments\": [{\"a\":\n\"b", "not JSON: the text ends inside comment 1", {2, 3}},
  };
  for (const auto& fault : faults) {
    try {
      scanInPieces(fault.text, 2);
      ADD_FAILURE() << "no fault in: " << fault.text;
    } catch (const TextError& error) {
      EXPECT_THAT(error.what(), ::testing::StartsWith(fault.reason)) << fault.text;
      EXPECT_EQ(error.position(), fault.at) << fault.text;
    }
  }
}

TEST(JsonScanner, RefusesACommentLargerThanTheLimit) {
  const std::string text =
      "[{},\n {\"body\": \"" + std::string(JsonScanner::kLargestComment, 'x') + "\"}]";
  try {
    scanInPieces(text, 4096);
    FAIL() << "no fault";
  } catch (const TextError& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("comment 2 is larger than"));
    EXPECT_EQ(error.position(), (TextPosition{2, 2}));
  }
}

// What a scan ends with: what it found, or its fault and where.
std::string outcomeOf(std::string_view text, std::size_t pieceSize) {
  try {
    return fmt::format("{}", fmt::join(scanInPieces(text, pieceSize), "\n"));
  } catch (const TextError& error) {
    const auto at = error.position().value_or(TextPosition{0, 0});
    return fmt::format("fault at {}:{}: {}", at.line, at.column, error.what());
  }
}

// Long comments are walked a block of bytes at a time, short pieces a byte at a time: both
// find the same comments, and the same fault at the same place, wherever in a block it lies.
TEST(JsonScanner, WalksLongTextsAsItWalksShortPieces) {
  const std::string comment =
      "{\"message\": {\"body\": \"some words of a chat message, long enough to fill blocks\","
      "\n \"emoticons\": [{\"_id\": \"25\", \"begin\": 0}], \"is_action\": false},\t\r\n"
      " \"commenter\": {\"name\": \"caf\xC3\xA9 \\\"quoted\\\" \\\\ ]}\"}, \"x\": [[], {}]}";
  const std::string faults[] = {
      "",                                             // none: the comments as they are
      "\"a\x01z\"",                                   // a control byte inside a text
      "\"line\nbreak\"",                              // a line break inside a text
      "\x02",                                         // a control byte between values
      "]",                                            // a closing bracket that closes nothing open
      "}",                                            // a closing brace inside an array
      std::string(600, '[') + std::string(600, ']'),  // nesting too deep
  };
  for (const auto& fault : faults) {
    for (std::size_t shift = 0; shift < 70; shift += 3) {
      std::string text = "{\"comments\": [\n" + comment + ",\n{\"pad\": \"" +
                         std::string(shift, 'p') + "\", \"here\": [" + fault + "]}";
      for (int i = 0; i < 3; ++i)
        text += ",\n  " + comment;
      text += "\n]}";
      EXPECT_EQ(outcomeOf(text, text.size()), outcomeOf(text, 1))
          << "fault " << fault.substr(0, 8) << " shifted by " << shift;
    }
  }
}
}  // namespace
}  // namespace velorin::chatfile
