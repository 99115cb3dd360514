#pragma once

#include <filesystem>
#include <string>

#include "sandbox/server.h"

namespace velorin::testing::fake_twitch {

// Makes a throwaway self-signed certificate and its key in `folder` with the `openssl`
// command. `subject_alt_name` is openssl's text, e.g. "IP:127.0.0.1" or "DNS:example.invalid".
// The certificate also serves as the client's trusted certificate file.
sandbox::TlsFiles makeCertificate(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& subject_alt_name);

}  // namespace velorin::testing::fake_twitch
