/*
 * Checks that is_within and path_below compare whole path components rather than raw prefixes, and
 * that base64 decoding takes only the exact text the encoder would write.
 */
#include "base/path_containment.h"

#include <gtest/gtest.h>

#include "base/base64.h"

namespace mirevak::base {
namespace {

TEST(PathContainment, WholeComponentsOnly) {
  EXPECT_TRUE(is_within("/a/b", "/a/b"));
  EXPECT_TRUE(is_within("/a/b", "/a/b/c/d"));
  EXPECT_TRUE(is_within("/a/b/", "/a/b/c"));
  EXPECT_TRUE(is_within("/a/b/", "/a/b"));  // the path ends where the root's separator is
  EXPECT_FALSE(is_within("/a/b/", "/a"));
  EXPECT_TRUE(is_within("/", "/x"));
  EXPECT_FALSE(is_within("/a/b", "/a/bc"));
  EXPECT_FALSE(is_within("/a/b", "/a"));
  EXPECT_FALSE(is_within("/a/b", "/x/b"));
  EXPECT_EQ(path_below("/a/b", "/a/b/c/d"), std::filesystem::path("c/d"));
  EXPECT_EQ(path_below("/a/b", "/a/b"), std::filesystem::path());
  // path_below returns no value for a path outside the root, which differs from the empty path it
  // returns for the root itself.
  EXPECT_FALSE(path_below("/a/b", "/a/bc"));
  EXPECT_EQ(canonical_path("/no/such/entry").error().display(),
            "IO 错误: /no/such/entry: No such file or directory (os error 2)");
}

TEST(Base64, StandardAlphabetWithStrictPadding) {
  EXPECT_EQ(encode_base64(""), "");
  EXPECT_EQ(encode_base64("a"), "YQ==");
  EXPECT_EQ(encode_base64("\xFB\xFF"), "+/8=");
  EXPECT_EQ(decode_base64("YQ=="), "a");
  EXPECT_EQ(decode_base64(""), "");
  EXPECT_EQ(decode_base64("+/8="), "\xFB\xFF");
  // "YR==" fails on its leftover bits: Q is 16 (010000) but R is 17 (010001), and one decoded byte
  // leaves the last four bits, which must be zero.
  for (const char* bad : {"YQ", "YQ=", "YQ==\n", " YQ==", "YR==", "Y", "data:x;base64,YQ==", "YQ==YQ=="})
    EXPECT_FALSE(decode_base64(bad)) << bad;
}

}  // namespace
}  // namespace mirevak::base
