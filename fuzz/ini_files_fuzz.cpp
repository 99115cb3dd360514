// The INI dialect and the settings files read from it. Properties: what is written reads
// back the same; no error of the credentials file ever repeats the secret.
#include <algorithm>
#include <string>

#include "common/files.h"
#include "config/ini.h"
#include "config/services_settings.h"
#include "config/settings_file.h"
#include "fuzz/fuzz_support.h"

using namespace velorin;

namespace {

// The message of the error that `read` raises, or nothing.
template <typename Read>
std::string errorOf(Read read) {
  try {
    read();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Where the secret's raw text lies: the value of the first line that starts with the key
// "secret" and "=" (or ":"), less the blanks before it, whatever the parser makes of it.
struct Place {
  std::size_t at = 0;
  std::size_t size = 0;
};

Place secretPlace(std::string_view text) {
  for (std::size_t line = 0; line < text.size();) {
    const auto end = std::min(text.find('\n', line), text.size());
    std::size_t at = text.find_first_not_of(" \t", line);
    if (at < end && text.substr(at, 6) == "secret") {
      at = text.find_first_not_of(" \t", at + 6);
      if (at < end && (text[at] == '=' || text[at] == ':')) {
        at = std::min(text.find_first_not_of(" \t", at + 1), end);
        return {at, end - at};
      }
    }
    line = end + 1;
  }
  return {};
}

// Errors are fine; an error that shows the secret is not. The secret's text may also stand
// in the file elsewhere (a section name, say), so a message shows the secret only when it
// loses it once the secret's own characters are masked.
template <typename Read>
void readGuardingSecret(Read read, std::string_view text) {
  const Place place = secretPlace(text);
  if (place.size < 4) return;
  const std::string secret(text.substr(place.at, place.size));
  const auto file = fuzz::scratchFolder() / "config.ini";
  common::writeFileAtomically(file, text);
  if (errorOf([&] { read(file); }).find(secret) == std::string::npos) return;
  std::string masked(text);
  masked.replace(place.at, place.size, place.size, '*');
  common::writeFileAtomically(file, masked);
  fuzz::require(errorOf([&] { read(file); }).find(secret) != std::string::npos,
                "an error message carries the secret");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  config::Ini ini;
  try {
    ini = config::Ini::parse(text, "fuzz.ini");
  } catch (const config::IniError&) {
  }
  fuzz::require(config::Ini::parse(ini.toText()) == ini, "written INI reads back the same");

  readGuardingSecret([](const auto& file) { config::readCredentials(file); }, text);
  // The services file holds addresses and ports, no secret: its errors show a wrong value on
  // purpose, so that the user can find it.
  const auto file = fuzz::scratchFolder() / "services.ini";
  common::writeFileAtomically(file, text);
  errorOf([&] { config::readServicesSettings(file); });
  return 0;
}
