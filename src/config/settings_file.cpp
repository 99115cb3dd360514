/*
 * Stores two credentials as keys of one INI section and reads them back. Reading parses the file
 * anew on each call and turns an absent section or key into an IniError that names the file.
 * Writing fills a fresh Ini in memory and replaces the file only as the last step.
 */
#include "config/settings_file.h"

#include <fmt/format.h>

#include "config/ini.h"

namespace velorin::config {
namespace {

constexpr std::string_view kSection = "settings";
constexpr std::string_view kClientIdKey = "client_id";
constexpr std::string_view kSecretKey = "secret";

std::string requiredValue(const Ini& settings, std::string_view key,
                          const std::filesystem::path& file) {
  // Checked first, so that the error tells a missing section from a missing key.
  if (!settings.hasSection(kSection))
    throw IniError(fmt::format("{}: no section [{}]", file.string(), kSection));
  auto value = settings.get(kSection, key);
  if (!value)
    throw IniError(fmt::format("{}: no key \"{}\" in section [{}]", file.string(), key, kSection));
  return std::move(*value);
}

// Sets one credential; the INI layer's error would repeat the value, so it is replaced by
// one that names only the key.
void setCredential(Ini& settings, std::string_view key, std::string_view value) {
  try {
    settings.set(kSection, key, value);
  } catch (const IniError&) {
    throw IniError(
        fmt::format("The {} cannot be stored: no line breaks or surrounding spaces allowed", key));
  }
}

}  // namespace

bool hasCredentials(const std::filesystem::path& file) {
  const auto settings = Ini::readFile(file);
  return settings.hasKey(kSection, kClientIdKey) && settings.hasKey(kSection, kSecretKey);
}

Credentials readCredentials(const std::filesystem::path& file) {
  const auto settings = Ini::readFile(file);
  // Braced values are worked out left to right: with both keys missing, the error names client_id.
  return {requiredValue(settings, kClientIdKey, file), requiredValue(settings, kSecretKey, file)};
}

void writeCredentials(const Credentials& credentials, const std::filesystem::path& file) {
  Ini settings;
  settings.addSection(kSection);
  // A refused value throws before the file is touched, so the earlier credentials stay.
  setCredential(settings, kClientIdKey, credentials.clientId);
  setCredential(settings, kSecretKey, credentials.secret);
  replaceSettingsFile(file, settings, /*ownerOnly=*/true);
}

}  // namespace velorin::config
