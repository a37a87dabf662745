// The signature file: any bytes are either not a signature or a signature that the release key
// accepts only over the file it was made for, and only as that release's signer wrote it.

#include "fuzz_target.h"
#include "update/signature.h"
#include "update_signing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo;
  static const fakes::TestSigner signer(fuzz::kSigningSeed);
  static const std::string signed_file_signature = signer.sign(fuzz::kSignedFile);
  // Fields: the signature file, the file it is checked against.
  const auto f = fuzz::fields(data, size, 2);
  const auto signature = update::signature_from_bytes(f[0]);
  TARVO_FUZZ_CHECK(signature.has_value() == (f[0].size() == 64));
  if (!signature) return 0;
  const bool accepted = update::verify_ed25519(signer.public_key(), *signature, f[1]);
  TARVO_FUZZ_CHECK(accepted == (f[0] == signed_file_signature && f[1] == fuzz::kSignedFile));
  return 0;
}
