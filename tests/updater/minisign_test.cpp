/*
 * Signs small contents with throwaway keys and checks which ones the minisign verification accepts
 * and which text each refusal gives. Every case goes through one helper that decodes the key,
 * decodes the signature and then verifies, so the expected text also shows which step refused. The
 * bad inputs are made from valid ones by changing a single part.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "fakes/minisign_signer.h"
#include "updater/updater_refusals.h"

namespace mirevak::updater {
namespace {

using mirevak::testing::MinisignSigner;

// Turns success into a text as well, so accepted and refused cases can share one comparison.
std::string text_of(const Status& status) { return status ? "ok" : status.error().display(); }

// Stops at the first step that fails. A case about the signature therefore needs a good key, or
// the key's error would hide the one it is after.
Status verify(const std::string& pubkey, const std::string& signature, const std::string& content) {
  auto key = decode_public_key(pubkey);
  if (!key) return fail(key.error());
  auto sig = decode_signature(signature);
  if (!sig) return fail(sig.error());
  return verify_minisign(*key, *sig, content);
}

TEST(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheContent) {
  MinisignSigner signer;
  const std::string content = "the new program\n";
  for (bool prehashed : {true, false}) {
    EXPECT_EQ(text_of(verify(signer.public_key_base64(), signer.sign(content, prehashed), content)), "ok");
    auto sig = decode_signature(signer.sign(content, prehashed, "timestamp:1\tfile:x"));
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->prehashed, prehashed);
    EXPECT_EQ(sig->trusted_comment, "timestamp:1\tfile:x");
  }
}

TEST(Minisign, RefusesWhatTheKeyDidNotSign) {
  MinisignSigner signer;
  // A second signer has its own key, which is reported as an unexpected key and not as an invalid
  // signature.
  MinisignSigner stranger;
  const std::string content = "the new program\n";
  // The trusted comment of a valid signature replaced by another one.
  std::string forged = signer.signature_file(content, true, "timestamp:1\tfile:a");
  // The leading newline keeps the search from matching the "untrusted comment: " line. The marker
  // is 18 characters long, and so are both the old and the new comment, so nothing else in the
  // file moves.
  forged.replace(forged.find("\ntrusted comment: ") + 18, 18, "timestamp:2\tfile:b");
  struct Case {
    const char* name;
    std::string signature;
    std::string content;
    std::string_view expected;
  } cases[] = {
      {"another key", stranger.sign(content), content, kUnexpectedKeyText},
      {"changed content, prehashed", signer.sign(content, true), content + "!", kSignatureInvalidText},
      {"changed content, legacy", signer.sign(content, false), content + "!", kSignatureInvalidText},
      {"cut content", signer.sign(content), content.substr(0, 5), kSignatureInvalidText},
      {"forged trusted comment", base::encode_base64(forged), content, kSignatureInvalidText},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(verify(signer.public_key_base64(), c.signature, c.content)), c.expected) << c.name;
  }
}

TEST(Minisign, ABadlyEncodedKeyOrSignatureIsAnEncodingError) {
  MinisignSigner signer;
  const std::string good_sig = signer.sign("x");
  const std::string good_key = signer.public_key_base64();
  const std::string sig_file = signer.signature_file("x", true, "c");
  std::string no_trusted = sig_file;
  // Adding 1 keeps the newline, and the 17 characters after it are the marker without it.
  no_trusted.replace(no_trusted.find("\ntrusted comment: ") + 1, 17, "comment: ");
  std::string other_algorithm = sig_file;
  const auto line2 = other_algorithm.find('\n') + 1;
  auto raw = *base::decode_base64(other_algorithm.substr(line2, other_algorithm.find('\n', line2) - line2));
  // The second line decodes to bytes that begin with the algorithm's two letters. Changing the
  // first gives an unknown algorithm in a signature that is otherwise well formed.
  raw[0] = 'X';
  other_algorithm.replace(line2, other_algorithm.find('\n', line2) - line2, base::encode_base64(raw));
  struct Case {
    const char* name;
    std::string key;
    std::string signature;
    std::string_view expected;
  } cases[] = {
      {"key not Base64", "not base64!", good_sig, kInvalidEncodingText},
      {"key line short", base::encode_base64("untrusted comment: k\nRWQ=\n"), good_sig, kInvalidEncodingText},
      {"key without key line", base::encode_base64("untrusted comment: k\n"), good_sig, kInvalidEncodingText},
      {"signature not Base64", good_key, "%%%", kInvalidEncodingText},
      {"signature without trusted comment", good_key, base::encode_base64(no_trusted), kInvalidEncodingText},
      {"signature cut short", good_key, base::encode_base64(sig_file.substr(0, 60)), kInvalidEncodingText},
      {"unknown algorithm", good_key, base::encode_base64(other_algorithm), kUnsupportedAlgorithmText},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(verify(c.key, c.signature, "x")), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace mirevak::updater
