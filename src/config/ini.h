#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velorin::config {

// An error of the INI layer: a file that cannot be read (duplicate section or key, a key
// before any section, a line that is neither), or an edit that names a missing section or
// a value that the file format cannot hold.
class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One section: its name (kept exactly, matched exactly) and its keys in order. Keys are
// held folded to lower case.
struct IniSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;

  bool operator==(const IniSection&) const = default;
};

// A whole INI file in memory: ordered sections, each an ordered map from key to value.
// Values are kept raw ("%" has no special meaning), and every value that can be set is
// written so that it reads back unchanged.
//
// Written layout: "[name]", then one "key = value" line per key, then one empty line, for
// each section in order. Read: "[name]" opens a section; "key = value" or "key: value"
// adds a key (whitespace around both trimmed, key folded to lower case); lines starting
// with "#" or ";" are comments; empty lines are skipped.
class Ini {
 public:
  Ini() = default;

  // Reads INI text; `source` names it in error messages (usually the file name).
  static Ini parse(std::string_view text, std::string_view source = "INI text");
  // Reads a file; a missing file reads as an empty configuration.
  static Ini readFile(const std::filesystem::path& path);

  // The text in the written layout.
  std::string toText() const;
  // Replaces the file whole and atomically; with `ownerOnly` the new file is readable and
  // writable by the user alone from its first byte.
  void writeFile(const std::filesystem::path& path, bool ownerOnly = false) const;

  const std::vector<IniSection>& sections() const { return sections_; }
  bool hasSection(std::string_view name) const { return findSection(name) != nullptr; }
  const IniSection* findSection(std::string_view name) const;
  // The value of a key (matched case-insensitively), or nothing when the section or the
  // key is absent.
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  bool hasKey(std::string_view section, std::string_view key) const {
    return get(section, key).has_value();
  }

  // Appends an empty section; throws IniError when it exists already.
  void addSection(std::string_view name);
  // Removes a section and its keys; nothing happens when it is absent.
  void removeSection(std::string_view name);
  // Replaces the key's value in place, or appends the key; throws IniError when the
  // section is missing or when the key or value cannot be written so that it reads back.
  void set(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key if present; throws IniError when the section is missing.
  void removeKey(std::string_view section, std::string_view key);

  bool operator==(const Ini&) const = default;

 private:
  IniSection* findSection(std::string_view name);
  IniSection& existingSection(std::string_view name);

  std::vector<IniSection> sections_;
};

// Keys are matched case-insensitively: both stored and looked-up keys go through this.
std::string foldKey(std::string_view key);

}  // namespace velorin::config
