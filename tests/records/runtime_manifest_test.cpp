/*
 * Reads the tool manifest from JSON text and compares the resulting records, or the exact refusal
 * text, with what is expected. A manifest holds optional tools, and each tool entry is a set of
 * plain strings. Both levels and the entries can be written as objects or as arrays whose values
 * go by position. A missing object key is accepted, while a wrong type, a repeated key or surplus
 * text is refused.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "records/runtime_manifest.h"

namespace mirevak::records {
namespace {

using record_test::read_ok;
using record_test::text_error;

TEST(ResourceManifest, MissingAndNullEntries) {
  EXPECT_FALSE(read_ok<ResourceManifest>("{}").tools);
  EXPECT_FALSE(read_ok<ResourceManifest>(R"({"tools":null})").tools);
  EXPECT_FALSE(read_ok<ResourceManifest>("[null]").tools);

  // The unknown `python` is passed over and a null `node` counts as absent, but an empty `codex`
  // object still makes a present entry with default members.
  auto m = read_ok<ResourceManifest>(R"({"tools":{"codex":{},"python":{"url_win":"x"},"node":null}})");
  ASSERT_TRUE(m.tools);
  EXPECT_FALSE(m.tools->ffmpeg);
  EXPECT_FALSE(m.tools->node);
  ASSERT_TRUE(m.tools->codex);
  EXPECT_EQ(*m.tools->codex, PackageManifest{});

  // The outer array is the manifest and the inner one its tools. Codex has the second place, where
  // even an empty array makes a present entry.
  auto arr = read_ok<ResourceManifest>(R"([[null,[],null]])");
  ASSERT_TRUE(arr.tools);
  EXPECT_TRUE(arr.tools->codex);
  EXPECT_FALSE(arr.tools->node);
}

TEST(ResourceManifest, EntryMembersAreSnakeCaseTextsTakenAsTheyStand) {
  // Unknown keys are ignored, so `minVersion` leaves min_version empty.
  auto m = read_ok<ResourceManifest>(R"({"tools":{"codex":{
      "version_win":" 1.2 ","url_win":"https://x/codex.zip","versionWin":"9","urlWin":"y","minVersion":"0",
      "version_linux_x64":"0.40.0","url_linux_x64":"https://x/codex-linux.tar.gz","url_freebsd":"z"}}})");
  const auto& codex = *m.tools->codex;
  EXPECT_EQ(codex.version_win, " 1.2 ");
  EXPECT_EQ(codex.url_win, "https://x/codex.zip");
  EXPECT_EQ(codex.min_version, "");
  EXPECT_EQ(codex.version_linux_x64, "0.40.0");
  EXPECT_EQ(codex.url_linux_x64, "https://x/codex-linux.tar.gz");
  EXPECT_EQ(codex.version_mac, "");

  // The array form may stop anywhere; missing members are empty.
  auto two = read_ok<CodexManifest>(R"(["1.0","0.9"])");
  EXPECT_EQ(two.version_mac, "1.0");
  EXPECT_EQ(two.min_version, "0.9");
  EXPECT_EQ(two.url_linux_x64, "");
  // Places follow url_win in this type, so the members after the seventh value stay empty.
  auto seven = read_ok<NodeManifest>(R"(["a","b","c","d","e","f","g"])");
  EXPECT_EQ(seven.version_mac, "a");
  EXPECT_EQ(seven.url_win, "g");
  EXPECT_EQ(seven.version_win_arm64, "");

  const char* same = R"({"version_win":"22.1.0","url_win":"u","min_version":"20"})";
  // The entry types differ, so only their shared base part can be compared.
  EXPECT_EQ(static_cast<const PackageManifest&>(read_ok<NodeManifest>(same)),
            static_cast<const PackageManifest&>(read_ok<CodexManifest>(same)));
}

TEST(ResourceManifest, FfmpegEntry) {
  // The min_version and url_win_arm64 keys are not members here and leave no trace in the record.
  auto f = read_ok<FfmpegManifest>(
      R"({"min_version":"1","version_win":"7.0","url_win":"w","version_linux_x64":"7.1","url_linux_x64":"l","url_win_arm64":"a"})");
  EXPECT_EQ(f, (FfmpegManifest{"", "", "", "", "7.0", "w", "7.1", "l"}));
  EXPECT_EQ(read_ok<FfmpegManifest>(R"(["1","2","3","4","5","6"])").url_win, "6");
  EXPECT_EQ(text_error<FfmpegManifest>(R"(["1","2","3","4","5","6","7","8","9"])"),
            "trailing characters at line 1 column 34");
}

TEST(ResourceManifest, Refusals) {
  struct Case {
    std::string text, expected;
  };
  // A type error gives the column where the value starts, a duplicate the closing quote of the
  // repeated key, and a short array its closing bracket. The tools array needs all three places,
  // so `[null,{}]` fails with length 2.
  const Case cases[] = {
      {R"({"tools":{"codex":{"version_win":null}}})", "invalid type: null, expected a string at line 1 column 34"},
      {R"({"tools":{"node":{"version_win":22}}})", "invalid type: integer `22`, expected a string at line 1 column 33"},
      {R"({"tools":{"ffmpeg":{"url_win":"a","url_win":"b"}}})", "duplicate field `url_win` at line 1 column 43"},
      {R"({"tools":{"codex":{},"codex":{}}})", "duplicate field `codex` at line 1 column 28"},
      {R"({"tools":{},"tools":{}})", "duplicate field `tools` at line 1 column 19"},
      {R"({"tools":{"node":"x"}})", "invalid type: string \"x\", expected struct NodeManifest at line 1 column 18"},
      {R"({"tools":{"ffmpeg":1}})", "invalid type: integer `1`, expected struct FfmpegManifest at line 1 column 20"},
      {R"({"tools":[null,{}]})", "invalid length 2, expected struct ManifestTools with 3 elements at line 1 column 18"},
      {R"({"tools":true})", "invalid type: boolean `true`, expected struct ManifestTools at line 1 column 10"},
      {"[]", "invalid length 0, expected struct ResourceManifest with 1 element at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected struct ResourceManifest at line 1 column 1"},
      {"{} {}", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<ResourceManifest>(c.text), c.expected) << c.text;
  // A UTF-8 byte-order mark does not count as white space before the object.
  EXPECT_FALSE(from_text<ResourceManifest>("\xEF\xBB\xBF{}"));
}

}  // namespace
}  // namespace mirevak::records
