// A chat file's text of any form, fed in pieces of a size the input chooses, through the
// reader of the form it is told to be: every comment and video object handed on is one
// JSON object (the text that the comment pages are then parsed from), and every fault is a
// TextError.
#include <boost/json/parse.hpp>

#include <algorithm>
#include <string>

#include "chatfile/chat_file_error.h"
#include "chatfile/chat_form.h"
#include "chatfile/form_reader.h"
#include "fuzz/fuzz_support.h"

using namespace velorin;

namespace {

class CheckingSink final : public chatfile::ScanSink {
 public:
  void beginComment(chatfile::TextPosition) override { _comment.clear(); }
  void commentText(std::string_view piece) override { _comment.append(piece); }
  void endComment() override { requireObject(_comment); }
  void member(std::string_view, std::string&& text, chatfile::TextPosition) override {
    requireObject(text);
  }

  // Comments of TwitchDownloader's JSON are checked where their page is parsed.
  bool checking = true;

 private:
  void requireObject(const std::string& text) const {
    if (!checking) return;
    boost::system::error_code error;
    const auto value = boost::json::parse(text, error);
    fuzz::require(!error && value.is_object(), "a reader hands on one JSON object");
  }

  std::string _comment;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view text = fuzz::textOf(data + 1, size - 1);
  CheckingSink sink;
  // TwitchDownloader's comments are passed on as the file has them: only the other forms
  // build comment texts of their own.
  sink.checking = chatfile::detectChatForm(text) != chatfile::ChatForm::twitchDownloaderJson &&
                  chatfile::detectChatForm(text) != chatfile::ChatForm::jsonLines;
  chatfile::AnyFormReader reader(sink, "chat", {});
  try {
    for (std::size_t at = 0; at < text.size(); at += piece)
      reader.feed(text.substr(at, std::min(piece, text.size() - at)));
    reader.finish();
  } catch (const chatfile::TextError&) {
  }
  return 0;
}
