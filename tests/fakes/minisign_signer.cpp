/*
 * Makes minisign texts with libsodium's Ed25519 calls. The constructor draws one key pair and a
 * random key id; the public key and every signature carry that id, so a verifier can match them.
 * sign() only wraps signature_file(), which signs twice through detached().
 */
#include "fakes/minisign_signer.h"

#include <sodium.h>

#include <stdexcept>

#include "base/base64.h"

namespace mirevak::testing {

namespace {

template <std::size_t N>
std::string bytes_of(const std::array<std::uint8_t, N>& a) {
  return std::string(a.begin(), a.end());
}

std::string detached(const std::string& message, const std::array<std::uint8_t, 64>& secret) {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret.data());
  return signature;
}

}  // namespace

MinisignSigner::MinisignSigner() {
  // A repeated sodium_init() returns 1, so only a negative result is a failure and several signers
  // can coexist.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
}

std::string MinisignSigner::public_key_base64() const {
  // 2 + 8 + 32 = 42 raw bytes, which make 56 Base64 characters.
  const std::string line = base::encode_base64("Ed" + bytes_of(key_id_) + bytes_of(public_key_));
  return base::encode_base64("untrusted comment: minisign public key\n" + line + "\n");
}

std::string MinisignSigner::signature_file(const std::string& content, bool prehashed,
                                           const std::string& trusted_comment) const {
  std::string signed_bytes = content;
  if (prehashed) {
    // The 64-byte hash replaces the content as what is signed; the "ED" tag below must follow the
    // same flag.
    signed_bytes.assign(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(signed_bytes.data()), signed_bytes.size(),
                       reinterpret_cast<const unsigned char*>(content.data()), content.size(), nullptr, 0);
  }
  const std::string signature = detached(signed_bytes, secret_key_);
  // Covers the 64 raw signature bytes, then the comment without its "trusted comment: " label, so
  // changing either invalidates it.
  const std::string global = detached(signature + trusted_comment, secret_key_);
  return "untrusted comment: signature from minisign secret key\n" +
         base::encode_base64((prehashed ? "ED" : "Ed") + bytes_of(key_id_) + signature) +
         "\ntrusted comment: " + trusted_comment + "\n" + base::encode_base64(global) + "\n";
}

std::string MinisignSigner::sign(const std::string& content, bool prehashed, const std::string& trusted_comment) const {
  return base::encode_base64(signature_file(content, prehashed, trusted_comment));
}

}  // namespace mirevak::testing
