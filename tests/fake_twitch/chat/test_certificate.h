#pragma once

#include <string>

namespace velorin::testing::fake_twitch::chat {

// A throwaway self-signed certificate and its private key, both PEM.
struct TestCertificate {
  std::string certificatePem;
  std::string privateKeyPem;
};

// Makes a certificate valid for one day for the IP address `ip` (as subjectAltName), with a
// fresh P-256 key, in-process so that tests need no outside command.
TestCertificate makeTestCertificate(const std::string& ip);

}  // namespace velorin::testing::fake_twitch::chat
