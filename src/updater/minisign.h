#pragma once
// Minisign signatures (Ed25519) as the update packages carry them: the
// public key and the signature are each the Base64 text of a whole minisign
// file. Both kinds of signature are accepted: prehashed ("ED", over the
// BLAKE2b-512 digest of the file) and legacy ("Ed", over the file itself);
// the trusted comment's own signature is checked as well.
//
// Failures answer the verifier's texts ("The signature verification
// failed", "The signature was created with a different key than the one
// provided", "Invalid encoding in minisign data", "Unsupported signature
// algorithm").

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// From the Base64 text of a public-key file (comment line, key line).
Result<MinisignPublicKey> decode_public_key(std::string_view base64_file);
// From the Base64 text of a signature file (untrusted comment, signature,
// trusted comment, global signature).
Result<MinisignSignature> decode_signature(std::string_view base64_file);

// The key id check comes first, so a signature by another key says so.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view message);
// The same over a file's content, read in pieces for a prehashed signature.
Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::filesystem::path& file);

}  // namespace mirevak::updater
