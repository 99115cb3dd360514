#include "fake_twitch/certificate.h"

#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>

namespace velorin::testing::fake_twitch {

sandbox::TlsFiles makeCertificate(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& subject_alt_name) {
  sandbox::TlsFiles files{folder / (name + ".crt"), folder / (name + ".key")};
  // An EC key is made in milliseconds, where an RSA key would slow the tests down.
  const std::string command = fmt::format(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj '/CN=velorin-test' -addext 'subjectAltName={}' -addext "
      "'basicConstraints=critical,CA:TRUE' -keyout '{}' -out '{}' 2>/dev/null",
      subject_alt_name, files.private_key.string(), files.certificate.string());
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed: " + command);
  return files;
}

}  // namespace velorin::testing::fake_twitch
