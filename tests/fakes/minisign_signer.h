#pragma once
// A minisign key pair made in the test (libsodium), and signatures in the
// form update manifests carry: the Base64 text of a whole signature file.

#include <array>
#include <cstdint>
#include <string>

namespace mirevak::testing {

class MinisignSigner {
 public:
  MinisignSigner();

  // Base64 text of the public-key file (comment line and key line).
  std::string public_key_base64() const;

  // Base64 text of a signature file: prehashed ("ED", BLAKE2b-512) or
  // legacy ("Ed"), with the trusted comment signed as minisign does.
  std::string sign(const std::string& content, bool prehashed = true,
                   const std::string& trusted_comment = "timestamp:1760000000\tfile:mirevak-vorn") const;

  // The raw signature-file text, for tests that damage one of its parts.
  std::string signature_file(const std::string& content, bool prehashed, const std::string& trusted_comment) const;

 private:
  std::array<std::uint8_t, 8> key_id_{};
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

}  // namespace mirevak::testing
