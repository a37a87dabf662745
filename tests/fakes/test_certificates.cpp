/*
 * Makes a certificate authority in memory with OpenSSL and issues server certificates signed by
 * it, while a PEM copy of its own certificate goes to a temporary file for clients to load. The
 * constructor creates key, certificate and file; issue() then reuses that key and certificate and
 * gives each server a fresh key and serial number. In both, signing comes after all names and
 * extensions are set, because the signature covers them. Steps that go through check() throw
 * std::runtime_error on failure.
 */
#include "test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace tarvo::fakes {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// The context supplies the keys that some values refer to: "hash" is computed from the public key
// of `cert`, and "keyid:always" copies the subject key identifier of `issuer`. Both must be in
// place before the call. X509_add_ext stores a copy, so `ext` is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate without issuer or extensions; the caller adds these.
Cert new_certificate(EVP_PKEY* key, const std::string& common_name, long serial) {
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour back keeps a slightly slow clock from finding the certificate not yet valid;
  // it ends a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  return cert;
}

std::string to_pem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so it is copied into the string before `bio` is
  // released.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string to_pem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

struct TestCertificateAuthority::Keys {
  Key key;
  Cert cert;
  // Starts at 2 because the authority's own certificate has serial 1. Mutable lets the const
  // issue() advance it, and the atomic gives concurrent calls different numbers.
  mutable std::atomic<long> next_serial{2};
};

TestCertificateAuthority::TestCertificateAuthority() : keys_(std::make_unique<Keys>()) {
  keys_->key = new_key();
  keys_->cert = new_certificate(keys_->key.get(), "Tarvo Test CA", 1);
  X509* ca = keys_->cert.get();
  // Issuer and subject are the same name, as a self-signed root needs.
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  // issue() depends on this identifier for its authority key identifier.
  add_extension(ca, ca, NID_subject_key_identifier, "hash");
  check(X509_sign(ca, keys_->key.get(), EVP_sha256()) > 0, "signing");

  // Process id and counter keep files apart between test processes and between authorities in one
  // process, as in tarvo-test-ca-4100-0.pem and tarvo-test-ca-4100-1.pem.
  static std::atomic<int> counter{0};
  ca_file_ = std::filesystem::temp_directory_path() /
             ("tarvo-test-ca-" + std::to_string(::getpid()) + "-" +
              std::to_string(counter.fetch_add(1)) + ".pem");
  std::ofstream out(ca_file_, std::ios::binary | std::ios::trunc);
  out << to_pem(ca);
  // Flushing here brings out a write error that the stream's destructor would swallow.
  check(static_cast<bool>(out.flush()), "CA file");
}

TestCertificateAuthority::~TestCertificateAuthority() {
  std::error_code ec;
  std::filesystem::remove(ca_file_, ec);
}

TlsIdentity TestCertificateAuthority::issue(const std::vector<std::string>& dns_names) const {
  Key key = new_key();
  Cert cert = new_certificate(key.get(), dns_names.empty() ? "server" : dns_names.front(),
                              keys_->next_serial.fetch_add(1));
  X509* ca = keys_->cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca));
  std::string names;
  // "a.test" and "b.test" become "DNS:a.test,DNS:b.test". Without names the extension is left out
  // and the common name is "server".
  for (const auto& n : dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + n;
  if (!names.empty()) add_extension(cert.get(), ca, NID_subject_alt_name, names);
  add_extension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert.get(), ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_extension(cert.get(), ca, NID_ext_key_usage, "serverAuth");
  add_extension(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(cert.get(), keys_->key.get(), EVP_sha256()) > 0, "signing");
  return TlsIdentity{to_pem(cert.get()), to_pem(key.get())};
}

}  // namespace tarvo::fakes
