/*
 * Checks the page files built into the program, from the compressed table to what a page request
 * receives. An asset is found by its key, unpacked to its recorded size and served with a content
 * type; HTML also gets a content security policy listing the script hashes. The tests walk the
 * real table, so they hold for whatever page was built in, and they work out the expected hashes
 * separately.
 */
#include "app/assets/assets.h"

#include <algorithm>
#include <array>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "app/assets/content_security_policy.h"
#include "app/assets/content_type.h"
#include "app/assets/page_assets.h"
#include "app/assets/script_hashes.h"

namespace mirevak::app {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Computed here with the library directly, not through the code under test.
std::string sha256_base64(const std::string& bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length macro counts the closing zero: a 32-byte digest gives 44 characters, so the array
  // has 45. The original variant, with its padding, is the form that a policy's hash sources use.
  char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
  return text;
}

// Gives an empty string both for an unknown key and for an asset that cannot be served, so a
// caller cannot tell the two apart.
std::string served_body(std::string_view key) {
  const auto* asset = find_asset(key);
  if (asset == nullptr) return {};
  auto served = serve_asset(*asset);
  return served ? served->body : std::string();
}

TEST(EmbeddedPage, IndexHtmlIsThePageShell) {
  const auto* asset = find_asset("/index.html");
  ASSERT_NE(asset, nullptr);
  auto served = serve_asset(*asset);
  ASSERT_TRUE(served) << served.error().display();

  EXPECT_EQ(served->content_type, "text/html");
  EXPECT_EQ(served->body.size(), asset->unpacked_size);
  // Shows that the shell is really stored compressed.
  EXPECT_LT(asset->packed_size, asset->unpacked_size);
  EXPECT_THAT(served->body, HasSubstr("<html lang=\"zh-CN\">"));
  EXPECT_THAT(served->body, HasSubstr("<div id=\"root\"></div>"));
  EXPECT_THAT(served->body, HasSubstr("<title>MirevakVorn</title>"));

  // The shell's module script and stylesheet are in the table, by relative
  // address, with the content types a module load needs.
  const std::regex script(R"re(<script type="module" crossorigin src="\./(assets/main-[^"]+\.js)")re");
  const std::regex style(R"re(<link rel="stylesheet" crossorigin href="\./(assets/main-[^"]+\.css)")re");
  std::smatch m;
  // The match points into served->body, which has to stay unchanged while m is used. The group
  // leaves out the "./" of the address, so "./assets/main-x.js" becomes the key
  // "/assets/main-x.js". It is read before the next search overwrites m.
  ASSERT_TRUE(std::regex_search(served->body, m, script));
  const auto* main_js = find_asset("/" + m[1].str());
  ASSERT_NE(main_js, nullptr);
  EXPECT_EQ(main_js->content_type, "text/javascript");
  ASSERT_TRUE(std::regex_search(served->body, m, style));
  const auto* main_css = find_asset("/" + m[1].str());
  ASSERT_NE(main_css, nullptr);
  EXPECT_EQ(main_css->content_type, "text/css");
}

TEST(EmbeddedPage, PolicyListsTheHashOfEveryScriptInKeyOrder) {
  const auto& table = embedded_asset_table();
  // Built up in the order the policy must keep: 'self', the table's scripts, the inline scripts,
  // then the nonce.
  std::string expected_sources = "script-src 'self'";
  std::size_t scripts = 0;
  for (const auto& asset : table.assets) {
    if (asset.content_type != "text/javascript") continue;
    expected_sources += " 'sha256-" + sha256_base64(served_body(asset.key)) + "'";
    ++scripts;
  }
  ASSERT_GE(scripts, 1u);
  EXPECT_EQ(table.global_script_hashes.size(), scripts);

  // Inline scripts of the shell, if it ever has any, are hashed from its text.
  const auto html = served_body("/index.html");
  for (const auto inline_script : inline_scripts_of_html(html)) {
    expected_sources += " 'sha256-" + sha256_base64(std::string(inline_script)) + "'";
  }
  const std::array<std::string, 1> nonces{"abc123"};
  expected_sources += " 'nonce-abc123'";

  auto served = serve_asset(*find_asset("/index.html"), nonces);
  ASSERT_TRUE(served);
  // Including the start of the next directive pins the end of the list as well, so an extra source
  // after the nonce would fail.
  EXPECT_THAT(served->content_security_policy, HasSubstr(expected_sources + "; style-src"));
  EXPECT_THAT(served->content_security_policy, StartsWith("default-src 'self'; img-src"));

  // Only HTML is served with a policy.
  for (const auto& asset : table.assets) {
    if (asset.content_type == "text/html") continue;
    auto other = serve_asset(asset);
    ASSERT_TRUE(other) << asset.key;
    EXPECT_EQ(other->content_security_policy, "") << asset.key;
  }
}

TEST(EmbeddedPage, EveryAssetUnpacksToItsRecordedSizeAndKeysAreSorted) {
  const auto& assets = embedded_asset_table().assets;
  ASSERT_FALSE(assets.empty());
  // The comparison is strictly by key, the same order in which the policy test above collects its
  // hashes.
  EXPECT_TRUE(std::is_sorted(assets.begin(), assets.end(),
                             [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.key < b.key; }));
  for (const auto& asset : assets) {
    EXPECT_THAT(std::string(asset.key), StartsWith("/"));
    EXPECT_EQ(asset.content_type, content_type_for_path(asset.key)) << asset.key;
    // Unpacks straight from the table, without serve_asset, so a wrong size is pinned to the
    // stored data.
    auto body = unpack_brotli({asset.packed, asset.packed_size}, asset.unpacked_size);
    ASSERT_TRUE(body) << asset.key;
    EXPECT_EQ(body->size(), asset.unpacked_size);
  }
}

TEST(EmbeddedPage, TheAppIconIsAPngAndPagesAreServedWithTheirPolicy) {
  const std::string icon = embedded_app_icon();
  ASSERT_GT(icon.size(), 8u);
  EXPECT_EQ(icon.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  const auto pages = embedded_page_source();
  auto shell = pages("/index.html");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->content_type, "text/html");
  ASSERT_TRUE(shell->csp);
  // The quote and "sha256-" directly after 'self' show that at least one hash is listed for the
  // shell.
  EXPECT_NE(shell->csp->find("script-src 'self' 'sha256-"), std::string::npos);
  EXPECT_FALSE(pages("/missing.js"));
}

TEST(EmbeddedPage, UnknownKeysHaveNoAsset) {
  // Near misses of a real key: no leading slash, other case, a slash too many. The lookup is
  // exact, and "/" is not turned into the index page.
  for (const char* key : {"index.html", "/", "", "/missing.js", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_EQ(find_asset(key), nullptr) << key;
  }
}

TEST(EmbeddedPage, DamagedStreamsAreRefused) {
  const auto* asset = find_asset("/index.html");
  ASSERT_NE(asset, nullptr);
  std::vector<unsigned char> packed(asset->packed, asset->packed + asset->packed_size);

  // Half a stream ends too early. The next two calls pass the whole stream with a size that is off
  // by one either way, so the recorded size has to be met exactly and is not just an upper limit.
  EXPECT_FALSE(unpack_brotli({packed.data(), packed.size() / 2}, asset->unpacked_size));
  EXPECT_FALSE(unpack_brotli(packed, asset->unpacked_size - 1));  // longer than recorded
  EXPECT_FALSE(unpack_brotli(packed, asset->unpacked_size + 1));  // shorter than recorded
  const std::array<unsigned char, 6> garbage{0xff, 0x00, 0x13, 0x37, 0xde, 0xad};
  auto broken = unpack_brotli(garbage, 10);
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().display(), HasSubstr("damaged"));
}

TEST(ContentType, ByExtension) {
  // The extension is compared without regard to case, as Photo.JPG shows. A dot that begins the
  // file name or stands in a folder name, as in "/a.b/noext", starts no extension. Missing and
  // unknown extensions both give the general binary type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/main-Dgn56KOM.js", "text/javascript"},
      {"/assets/main-kLUIBVe-.css", "text/css"},
      {"/assets/hero-M30kBZTd.png", "image/png"},
      {"/assets/Photo.JPG", "image/jpeg"},
      {"/assets/icon.svg", "image/svg+xml"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/clip.mp4", "video/mp4"},
      {"/LICENSE", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/a.b/noext", "application/octet-stream"},
      {"/archive.xyz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for_path(path), type) << path;
}

}  // namespace
}  // namespace mirevak::app
