/*
 * Decodes minisign key and signature files into fixed-size fields and checks a signature over
 * bytes in memory or over a file. Both checks compare the key ids first, then choose the signed
 * bytes by the prehashed flag, either the content itself or its digest. Those bytes end up in one
 * shared step that needs both Ed25519 signatures to hold. The key id check also initialises
 * libsodium, so it has to come before any hashing or verification.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "base/base64.h"
#include "updater/updater_refusals.h"

namespace mirevak::updater {

namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

AppError minisign_error(std::string_view text) { return AppError::message(std::string(text)); }

// The lines of a minisign file; a "\r" before each "\n" is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the given text, which must outlive them. A final newline adds no empty
  // line: "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decode_file(std::string_view base64_file) {
  auto trimmed = base64_file;
  // Only line ends and spaces at the very end are dropped; any others are left for the decoder to
  // judge.
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' '))
    trimmed.remove_suffix(1);
  return base::decode_base64(trimmed);
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  // Copies N bytes without looking at the source's length, so callers must have checked the
  // decoded size.
  std::memcpy(to.data(), from.data(), N);
}

bool ed25519_valid(const std::array<std::uint8_t, 64>& signature, const unsigned char* message, std::size_t size,
                   const std::array<std::uint8_t, 32>& key) {
  return crypto_sign_verify_detached(signature.data(), message, size, key.data()) == 0;
}

// The signature over the (possibly prehashed) content, then the trusted
// comment's signature over the first signature and the comment.
Status verify_parts(const MinisignPublicKey& key, const MinisignSignature& sig, const unsigned char* signed_bytes,
                    std::size_t signed_size) {
  if (!ed25519_valid(sig.signature, signed_bytes, signed_size, key.key))
    return fail(minisign_error(kSignatureInvalidText));
  // The second signed message is the 64 raw signature bytes followed directly by the comment text.
  // A changed comment therefore fails here even when the content's own signature holds.
  std::string global(sig.signature.begin(), sig.signature.end());
  global += sig.trusted_comment;
  if (!ed25519_valid(sig.global_signature, reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                     key.key))
    return fail(minisign_error(kSignatureInvalidText));
  return {};
}

Status check_key_id(const MinisignPublicKey& key, const MinisignSignature& sig) {
  // sodium_init answers 1 when the library is already initialised, so only a negative value is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return fail(minisign_error(kSodiumInitFailedText));
  if (key.key_id != sig.key_id) return fail(minisign_error(kUnexpectedKeyText));
  return {};
}

}  // namespace

Result<MinisignPublicKey> decode_public_key(std::string_view base64_file) {
  auto file = decode_file(base64_file);
  if (!file) return fail(minisign_error(kInvalidEncodingText));
  auto lines = lines_of(*file);
  if (lines.size() < 2) return fail(minisign_error(kInvalidEncodingText));
  auto bytes = base::decode_base64(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key; the fixed offsets below depend on this
  // check.
  if (!bytes || bytes->size() != 42) return fail(minisign_error(kInvalidEncodingText));
  if (bytes->compare(0, 2, "Ed") != 0) return fail(minisign_error(kUnsupportedAlgorithmText));
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<MinisignSignature> decode_signature(std::string_view base64_file) {
  auto file = decode_file(base64_file);
  if (!file) return fail(minisign_error(kInvalidEncodingText));
  auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedCommentPrefix))
    return fail(minisign_error(kInvalidEncodingText));
  auto bytes = base::decode_base64(lines[1]);
  auto global = base::decode_base64(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. The global signature is 64 bare
  // bytes with no header.
  if (!bytes || bytes->size() != 74 || !global || global->size() != 64)
    return fail(minisign_error(kInvalidEncodingText));
  MinisignSignature sig;
  const auto algorithm = bytes->substr(0, 2);
  // The two tags differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  if (algorithm == "ED") {
    sig.prehashed = true;
  } else if (algorithm == "Ed") {
    sig.prehashed = false;
  } else {
    return fail(minisign_error(kUnsupportedAlgorithmText));
  }
  copy_bytes(sig.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(sig.signature, std::string_view(*bytes).substr(10, 64));
  // Kept without its prefix because the global signature covers only the text after it.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
  copy_bytes(sig.global_signature, *global);
  return sig;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view message) {
  MV_TRY(check_key_id(key, sig));
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  if (!sig.prehashed) return verify_parts(key, sig, data, message.size());
  // The largest generichash output is 64 bytes, the BLAKE2b-512 size a prehashed signature is made
  // over.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), data, message.size(), nullptr, 0);
  return verify_parts(key, sig, digest.data(), digest.size());
}

Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& sig,
                            const std::filesystem::path& file) {
  MV_TRY(check_key_id(key, sig));
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(io_error_at(file.string(), errno));
  if (!sig.prehashed) {
    // Ed25519 verification takes its message in one piece, so a legacy signature needs the whole
    // file in memory.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(io_error_at(file.string(), errno));
    return verify_parts(key, sig, reinterpret_cast<const unsigned char*>(content.data()), content.size());
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  // The last read usually comes up short and ends the loop, but its bytes still count through
  // gcount. A file of 70000 bytes is hashed as 65536 and then 4464.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  // End of file and a read error both end the loop; without this test a partly read file would be
  // reported as a bad signature.
  if (in.bad()) return fail(io_error_at(file.string(), errno));
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return verify_parts(key, sig, digest.data(), digest.size());
}

}  // namespace mirevak::updater
