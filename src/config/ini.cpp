/*
 * Reads, edits and writes INI text held as ordered sections of key and value pairs. The parser
 * builds its result through the same addSection and set that other callers use, so text from a
 * file and an edit in memory pass the same checks. Keys are folded to lower case before they are
 * stored or compared, while section names are compared exactly. Edits stay in memory until
 * writeFile puts the whole text in place of the file.
 */
#include "config/ini.h"

#include "common/files.h"
#include "common/text.h"
#include "common/unicode.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace velorin::config {
namespace {

using common::trim;

bool hasLineBreak(std::string_view text) {
  // The explicit length 3 keeps the NUL in the searched set; a plain literal would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The line must not be empty, since front() needs a character; both callers test that first.
bool isComment(std::string_view line) {
  return line.front() == '#' || line.front() == ';';
}

// The size test comes first so that front() and back() have a character to read. "[]" passes and
// yields an empty name, which openSection refuses.
bool isSectionLine(std::string_view line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The checks below keep every stored name and value writable in a form that reads back
// unchanged, so that text from outside can never add lines or sections to a file.
void checkSectionName(std::string_view name) {
  if (name.empty() || hasLineBreak(name) || trim(name) != name)
    throw IniError(fmt::format("Section name \"{}\" cannot be stored", name));
}

// Each test mirrors a step of the reader. A key "a=b" with value "c", for instance, would be
// written as "a=b = c" and read back as key "a" with value "b = c".
void checkKey(std::string_view key) {
  // A key starting with "[" could make its whole line read as a section.
  const bool readsBack = !key.empty() && trim(key) == key && !isComment(key) &&
                         key.front() != '[' && key.find_first_of("=:") == std::string_view::npos;
  if (!readsBack || hasLineBreak(key))
    throw IniError(fmt::format("Key \"{}\" cannot be stored", key));
}

// The message never repeats the value: values include the client secret, and errors reach
// the console and the pages.
void checkValue(std::string_view value) {
  if (hasLineBreak(value) || trim(value) != value)
    throw IniError("A value cannot be stored: no line breaks or surrounding spaces allowed");
}

// Reads the text line by line and reports the first fault with its line number.
class Parser {
 public:
  explicit Parser(std::string_view source) : source_(source) {}

  Ini parse(std::string_view text) {
    while (!text.empty()) {
      const auto end = text.find('\n');
      parseLine(trim(text.substr(0, end)));
      // Counted after the line is handled, so that fail() names the line being parsed.
      ++lineNumber_;
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    // The result is moved out and the other state is not reset, so a Parser serves one call.
    return std::move(ini_);
  }

 private:
  void parseLine(std::string_view line) {
    if (line.empty() || isComment(line)) return;
    if (isSectionLine(line)) return openSection(line.substr(1, line.size() - 2));
    // The first delimiter splits the line and later ones belong to the value: "a = b:c" gives key
    // "a" and value "b:c".
    const auto delimiter = line.find_first_of("=:");
    if (delimiter == std::string_view::npos) fail("is neither a section nor a key");
    addKey(trim(line.substr(0, delimiter)), trim(line.substr(delimiter + 1)));
  }

  void openSection(std::string_view name) {
    if (name.empty()) fail("has an empty section name");
    // addSection would refuse the repeat too, but its message has no line number.
    if (ini_.hasSection(name)) fail(fmt::format("repeats section \"{}\"", name));
    ini_.addSection(name);
    section_ = std::string(name);
  }

  void addKey(std::string_view key, std::string_view value) {
    if (!section_) fail("holds a key before any section");
    if (key.empty()) fail("has an empty key");
    // Without this test set() would silently replace the earlier value. Keys are compared folded,
    // so "Port" after "port" is a repeat.
    if (ini_.hasKey(*section_, key))
      fail(fmt::format("repeats key \"{}\" in section \"{}\"", foldKey(key), *section_));
    try {
      ini_.set(*section_, key, value);
    } catch (const IniError& error) {
      // Errors from set() carry no position, so they are thrown again with the source and line.
      fail(fmt::format("is not usable: {}", error.what()));
    }
  }

  [[noreturn]] void fail(std::string_view what) const {
    throw IniError(fmt::format("{}, line {}: the line {}", source_, lineNumber_, what));
  }

  std::string_view source_;
  Ini ini_;
  // Empty until the first section line. It holds the name and not a pointer, because adding a
  // section can move the stored ones.
  std::optional<std::string> section_;
  int lineNumber_ = 1;
};

}  // namespace

std::string foldKey(std::string_view key) {
  return common::toLowerCase(key);
}

Ini Ini::parse(std::string_view text, std::string_view source) {
  return Parser(source).parse(text);
}

Ini Ini::readFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return Ini();
  const auto text = common::readWholeFile(path);
  if (!text) throw IniError(fmt::format("{}: cannot be read", path.string()));
  return parse(*text, path.string());
}

std::string Ini::toText() const {
  std::string text;
  for (const auto& section : sections_) {
    text += fmt::format("[{}]\n", section.name);
    // An empty value is written as "key = " and reads back empty, since the reader trims both
    // sides of the delimiter.
    for (const auto& [key, value] : section.keys)
      text += fmt::format("{} = {}\n", key, value);
    text += '\n';
  }
  return text;
}

void Ini::writeFile(const std::filesystem::path& path, bool ownerOnly) const {
  common::writeFileAtomically(path, toText(), ownerOnly);
}

const IniSection* Ini::findSection(std::string_view name) const {
  const auto found = std::find_if(sections_.begin(), sections_.end(),
                                  [&](const IniSection& section) { return section.name == name; });
  return found == sections_.end() ? nullptr : &*found;
}

IniSection* Ini::findSection(std::string_view name) {
  // The cast only takes off the const that as_const added; this overload runs on a non-const Ini.
  return const_cast<IniSection*>(std::as_const(*this).findSection(name));
}

// The reference points into sections_, so it must not be kept across adding or removing a section.
IniSection& Ini::existingSection(std::string_view name) {
  IniSection* section = findSection(name);
  if (!section) throw IniError(fmt::format("No section \"{}\"", name));
  return *section;
}

std::optional<std::string> Ini::get(std::string_view section, std::string_view key) const {
  const IniSection* found = findSection(section);
  if (!found) return std::nullopt;
  // Stored keys were folded by set(), so folding the requested key is enough for an exact
  // comparison.
  const std::string folded = foldKey(key);
  for (const auto& [name, value] : found->keys)
    if (name == folded) return value;
  return std::nullopt;
}

void Ini::addSection(std::string_view name) {
  checkSectionName(name);
  if (hasSection(name)) throw IniError(fmt::format("Section \"{}\" already exists", name));
  sections_.push_back(IniSection{std::string(name), {}});
}

void Ini::removeSection(std::string_view name) {
  std::erase_if(sections_, [&](const IniSection& section) { return section.name == name; });
}

void Ini::set(std::string_view section, std::string_view key, std::string_view value) {
  IniSection& target = existingSection(section);
  const std::string folded = foldKey(key);
  // The folded form is checked because that is what gets written. Both checks run before any
  // change, so a refused key or value leaves the section as it was.
  checkKey(folded);
  checkValue(value);
  for (auto& [name, stored] : target.keys) {
    if (name == folded) {
      stored = std::string(value);
      return;
    }
  }
  target.keys.emplace_back(folded, std::string(value));
}

void Ini::removeKey(std::string_view section, std::string_view key) {
  IniSection& target = existingSection(section);
  const std::string folded = foldKey(key);
  std::erase_if(target.keys, [&](const auto& entry) { return entry.first == folded; });
}

}  // namespace velorin::config
