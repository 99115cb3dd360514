#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "chatfile/json_scanner.h"
#include "chatfile/known_video.h"

namespace velorin::chatfile {

// Reads the text of a chat file of one form, fed piece by piece in one pass, into what the
// chat replay comment pages are made of (ScanSink): each message as the JSON text of a
// comment object, and what the file tells of its video as its "video" or "streamer" object.
// Faults are thrown as TextError with their position.
class FormReader {
 public:
  virtual ~FormReader() = default;

  virtual void feed(std::string_view text) = 0;
  // The text has ended.
  virtual void finish() = 0;
};

// Reads a chat file of any form: tells the form from the beginning of the text (see
// detectChatForm), then hands the whole text to that form's reader. `name` names the file
// in notes on the console.
class AnyFormReader final : public FormReader {
 public:
  AnyFormReader(ScanSink& sink, std::string name, KnownVideo video);
  ~AnyFormReader() override;

  void feed(std::string_view text) override;
  void finish() override;

 private:
  void start();

  ScanSink& _sink;
  const std::string _name;
  const KnownVideo _video;
  std::string _head;  // the text held until its form is known
  std::unique_ptr<FormReader> _reader;
};

}  // namespace velorin::chatfile
