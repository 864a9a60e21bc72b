#include "app/assets/content_security_policy.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/assets/script_hashes.h"

namespace mirevak::app {
namespace {

TEST(ScriptHashes, Sha256SourceIsBase64OfTheDigest) {
  EXPECT_EQ(csp_sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_sha256_source("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
}

TEST(ScriptHashes, InlineScriptsOfHtml) {
  struct Case {
    const char* html;
    std::vector<std::string> scripts;
  };
  const Case cases[] = {
      {R"(<script type="module" crossorigin src="./assets/main.js"></script>)", {}},
      {"<script>alert(1)</script>", {"alert(1)"}},
      {"<SCRIPT Type=module>a()</Script >", {"a()"}},
      {"<script>window.x = 1;\n</script><script src=x.js></script><script>b()</script>", {"window.x = 1;\n", "b()"}},
      // A '>' inside a quoted value does not end the tag; "src" inside a value is no attribute.
      {R"(<script data-note="a > b src=x">c()</script>)", {"c()"}},
      {R"(<script SRC='x.js'>ignored()</script>)", {}},
      {"<!-- <script>commented()</script> --><script>live()</script>", {"live()"}},
      {"<scripts>no</scripts><noscript>x</noscript>", {}},
      {"<script>never closed", {}},
      {"<script></script>", {""}},
  };
  for (const auto& c : cases) {
    const auto found = inline_scripts_of_html(c.html);
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), c.scripts) << c.html;
  }
}

TEST(ContentSecurityPolicy, BasePolicyIsTheApplicationsOwn) { EXPECT_EQ(page_security_policy().size(), 214u); }

TEST(ContentSecurityPolicy, SourcesGoIntoScriptSrcOnly) {
  const std::vector<std::string> sources{"'sha256-AAA='", "'nonce-n1'"};
  EXPECT_EQ(policy_with_script_sources(page_security_policy(), sources),
            "default-src 'self'; img-src 'self' data: https: http: asset: blob:; "
            "media-src 'self' data: https: http: asset: blob:; script-src 'self' 'sha256-AAA=' 'nonce-n1'; "
            "style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: https: http: asset:");
  EXPECT_EQ(policy_with_script_sources("script-src-elem 'none';  SCRIPT-SRC 'self' ;", sources),
            "script-src-elem 'none'; SCRIPT-SRC 'self' 'sha256-AAA=' 'nonce-n1'");
  // Without its own directive, script-src starts from default-src.
  EXPECT_EQ(policy_with_script_sources("default-src 'self' blob:; img-src *", sources),
            "default-src 'self' blob:; img-src *; script-src 'self' blob: 'sha256-AAA=' 'nonce-n1'");
  EXPECT_EQ(policy_with_script_sources(page_security_policy(), {}), std::string(page_security_policy()));
}

TEST(ContentSecurityPolicy, PageGetsGlobalThenItsOwnInlineHashesThenNonces) {
  constexpr std::string_view global[] = {"'sha256-G1='", "'sha256-G2='"};
  constexpr std::string_view a_hashes[] = {"'sha256-A='"};
  const InlineScriptHashes pages[] = {{"/a.html", a_hashes}, {"/index.html", {}}};
  const EmbeddedAssetTable table{{}, global, pages};
  const std::array<std::string, 1> nonces{"xyz"};

  EXPECT_EQ(content_security_policy_for("/a.html", table, nonces, "script-src 'self'"),
            "script-src 'self' 'sha256-G1=' 'sha256-G2=' 'sha256-A=' 'nonce-xyz'");
  EXPECT_EQ(content_security_policy_for("/index.html", table, {}, "script-src 'self'"),
            "script-src 'self' 'sha256-G1=' 'sha256-G2='");
}

// Agent HTML runs in the preview document, in an opaque sandbox: inline
// scripts must run there, so its policy carries no hash or nonce (either
// would switch 'unsafe-inline' off), while the page keeps its strict policy.
TEST(ContentSecurityPolicy, ThePreviewDocumentRunsInlineScriptsUnderItsOwnPolicy) {
  constexpr std::string_view global[] = {"'sha256-G1='"};
  const InlineScriptHashes pages[] = {{"/preview.html", {}}, {"/index.html", {}}};
  const EmbeddedAssetTable table{{}, global, pages};
  const std::array<std::string, 1> nonces{"xyz"};
  const std::string preview = content_security_policy_for("/preview.html", table, nonces);
  EXPECT_EQ(preview, preview_security_policy());
  EXPECT_NE(preview.find("script-src 'unsafe-inline'"), std::string::npos) << preview;
  for (const char* absent : {"sha256-", "nonce-", "'self'", "ipc:", "asset:"})
    EXPECT_EQ(preview.find(absent), std::string::npos) << absent << " in " << preview;
  const std::string page = content_security_policy_for("/index.html", table, nonces);
  EXPECT_NE(page.find("script-src 'self' 'sha256-G1=' 'nonce-xyz'"), std::string::npos) << page;
  const std::size_t scripts = page.find("script-src");
  EXPECT_EQ(page.substr(scripts, page.find(';', scripts) - scripts).find("unsafe"), std::string::npos) << page;
}

}  // namespace
}  // namespace mirevak::app
