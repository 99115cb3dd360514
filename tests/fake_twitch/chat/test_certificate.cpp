/*
 * Builds a self-signed certificate in memory with OpenSSL and returns it and its key as PEM text.
 * Smart pointers own the OpenSSL objects, so they are freed also when require throws halfway. The
 * fields and the extension must be in place before signing, because the signature covers them.
 */
#include "fake_twitch/chat/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace velorin::testing::fake_twitch::chat {

namespace {

template <auto Free>
struct Deleter {
  // A template, so that one deleter body serves the differing pointer types; unique_ptr doesn't
  // call it for null.
  template <typename T>
  void operator()(T* pointer) const {
    Free(pointer);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

template <typename Write>
std::string toPem(Write write) {
  const BioPtr bio(BIO_new(BIO_s_mem()));
  require(bio != nullptr && write(bio.get()) == 1, "PEM output failed");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The data belongs to the BIO and has no closing zero, so it is copied by size before the BIO is
  // freed.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificate makeTestCertificate(const std::string& ip) {
  const KeyPtr key(EVP_EC_gen("P-256"));
  require(key != nullptr, "key generation failed");
  const CertificatePtr certificate(X509_new());
  require(certificate != nullptr, "X509_new failed");
  X509* cert = certificate.get();
  // X.509 counts versions from zero: 2 means version 3, which extensions need.
  require(X509_set_version(cert, 2) == 1, "version");
  require(ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) == 1, "serial");
  // Starting an hour back tolerates clocks that differ a little; the whole span is 25 hours.
  require(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "not before");
  require(X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600) != nullptr, "not after");
  require(X509_set_pubkey(cert, key.get()) == 1, "public key");
  // Points into the certificate, so the entry added below changes the subject directly and nothing
  // is freed here.
  X509_NAME* name = X509_get_subject_name(cert);
  const auto* commonName = reinterpret_cast<const unsigned char*>("velorin fake chat server");
  require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0) == 1, "CN");
  require(X509_set_issuer_name(cert, name) == 1, "issuer");
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  const std::string altName = "IP:" + ip;
  const ExtensionPtr extension(
      X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, altName.c_str()));
  // X509_add_ext stores a copy, so ExtensionPtr still frees its own.
  require(extension != nullptr && X509_add_ext(cert, extension.get(), -1) == 1, "subjectAltName");
  require(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signing failed");
  return TestCertificate{
      toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); }), toPem([&](BIO* bio) {
        // No cipher is given, so the key is written unencrypted.
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
      })};
}

}  // namespace velorin::testing::fake_twitch::chat
