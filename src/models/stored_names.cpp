/*
 * Refuses names that could not be kept as a folder name, as a key or list item of a text file, or
 * as a number, by throwing std::invalid_argument with a readable message. The type check goes from
 * specific rules to a general one, so the first broken rule decides the message. Nothing is stored
 * here, so a caller can check before it acts.
 */
#include "models/stored_names.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "common/files.h"
#include "common/text.h"

namespace velorin::models {
namespace {

// Characters that Windows forbids in a folder name; POSIX forbids "/" and NUL, which the
// control characters and this list cover.
constexpr std::string_view kForbiddenInFolderNames = "<>:\"/\\|?*";

// The cast matters where char is signed: the byte 0xC3 of a UTF-8 letter would be negative there,
// hence below 0x20, and count as a control character.
bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool hasSpaceAtEnds(std::string_view name) {
  return common::trim(name) != name;
}

[[noreturn]] void refuseType(std::string_view type, std::string_view why) {
  throw std::invalid_argument(
      fmt::format("The category name \"{}\" can't be used: {}.", type, why));
}

}  // namespace

void checkTypeName(std::string_view type) {
  if (type.empty()) throw std::invalid_argument("A category needs a name.");
  // all_of is true for an empty range, so the empty name needs its own test and message first.
  if (std::all_of(type.begin(), type.end(), [](char c) { return c == '.'; }))
    refuseType(type, "it is made of dots only");
  if (std::any_of(type.begin(), type.end(), isControl))
    refuseType(type, "it holds a line break or another control character");
  if (const auto found = type.find_first_of(kForbiddenInFolderNames);
      found != std::string_view::npos)
    refuseType(type, fmt::format("it holds the character {}", type[found]));
  if (type.find('=') != std::string_view::npos) refuseType(type, "it holds the character =");
  if (type.front() == '[' || type.front() == '#' || type.front() == ';')
    refuseType(type, fmt::format("it starts with {}", type.front()));
  if (hasSpaceAtEnds(type)) refuseType(type, "it has spaces at its start or end");
  // Whatever passes is a single path component; the store relies on that.
  if (!common::isPlainPathComponent(type)) refuseType(type, "it is not a plain folder name");
}

void checkEmoteNames(const std::vector<std::string>& emotes) {
  for (const auto& emote : emotes) {
    const auto refuse = [&emote](std::string_view why) {
      throw std::invalid_argument(
          fmt::format("The emote name \"{}\" can't be used: {}.", emote, why));
    };
    if (emote.find(',') != std::string::npos) refuse("it holds a comma");
    // The explicit length 3 keeps the NUL in the searched set; a view built from the literal alone
    // would end before it.
    if (emote.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      refuse("it holds a line break");
    if (hasSpaceAtEnds(emote)) refuse("it has spaces at its start or end");
  }
}

ChannelId parseChannelIdText(std::string_view id) {
  ChannelId number = 0;
  const auto* end = id.data() + id.size();
  // Testing each character also refuses a minus sign, which from_chars accepts for signed types.
  const bool digitsOnly =
      !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
  // "0" passes, while "007" is refused.
  const bool canonical = digitsOnly && (id.size() == 1 || id.front() != '0');
  const auto parsed =
      canonical ? std::from_chars(id.data(), end, number) : std::from_chars_result{};
  // Digits that form a number too large for ChannelId are refused through parsed.ec.
  if (!canonical || parsed.ec != std::errc() || parsed.ptr != end)
    throw std::invalid_argument(fmt::format(
        "The channel id \"{}\" is not a Twitch user id: it must be decimal digits only.", id));
  return number;
}

}  // namespace velorin::models
