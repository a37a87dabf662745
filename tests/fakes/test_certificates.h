#pragma once

// A throw-away certificate authority made at test time, for the fake HTTPS servers.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::fakes {

// A server's certificate chain and private key, in PEM.
struct TlsIdentity {
  std::string certificate_pem;
  std::string private_key_pem;
};

class TestCertificateAuthority {
 public:
  TestCertificateAuthority();
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  // A server certificate valid for these DNS names, signed by this authority.
  TlsIdentity issue(const std::vector<std::string>& dns_names) const;
  // The authority's certificate in a PEM file that lives as long as this object.
  const std::filesystem::path& ca_file() const { return ca_file_; }

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::filesystem::path ca_file_;
};

}  // namespace tarvo::fakes
