// The INI dialect and the settings files read from it. Properties: what is written reads
// back the same; no error ever repeats the secret.
#include <string>

#include "common/files.h"
#include "config/ini.h"
#include "config/services_settings.h"
#include "config/settings_file.h"
#include "fuzz/fuzz_support.h"

using namespace velorin;

namespace {

// Errors are fine; an error that shows the secret is not.
template <typename Read>
void readGuardingSecret(Read read, const std::string& secret) {
  try {
    read();
  } catch (const std::exception& error) {
    const std::string message = error.what();
    fuzz::require(secret.size() < 4 || message.find(secret) == std::string::npos,
                  "an error message carries the secret");
  }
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

  // The secret as the raw text after "secret" and "=" on its line, whatever the parser
  // makes of that line.
  std::string secret;
  if (const auto key = text.find("secret"); key != std::string_view::npos) {
    const auto equals = text.find_first_of("=:", key);
    const auto end = text.find('\n', key);
    if (equals != std::string_view::npos && equals < end)
      secret = std::string(text.substr(
          equals + 1, end == std::string_view::npos ? std::string_view::npos : end - equals - 1));
    while (!secret.empty() && (secret.front() == ' ' || secret.front() == '\t'))
      secret.erase(secret.begin());
  }
  const auto file = fuzz::scratchFolder() / "config.ini";
  common::writeFileAtomically(file, text);
  readGuardingSecret([&] { config::readCredentials(file); }, secret);
  readGuardingSecret([&] { config::readServicesSettings(file); }, secret);
  return 0;
}
