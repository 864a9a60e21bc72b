/*
 * Runs the updater against a local fake service: it fetches a manifest, compares versions,
 * downloads the package, verifies its signature and replaces a program in a temporary folder. A
 * check returns either null or an update object, whose rid is then handed to the install call, so
 * the check has to come first. Most tests share a fixture that owns the service, the signing key
 * and the installed program. Refusals are judged by their text and by the program being left as it
 * was.
 */
#include "updater/updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "fakes/fake_service.h"
#include "fakes/minisign_signer.h"
#include "updater/minisign.h"
#include "updater/package_install.h"
#include "updater/updater_refusals.h"

namespace mirevak::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mirevak::testing::FakeService;
using mirevak::testing::MinisignSigner;
using mirevak::testing::ScriptedReply;

// Bytes that start like an x86-64 Linux executable.
std::string elf_package(const std::string& payload) {
  // 64 bytes is the size of a 64-bit ELF header. The fields not set below stay zero.
  std::string header(64, '\0');
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  header.replace(0, 4,
                 "\x7f"
                 "ELF");
  header[4] = 2;    // 64-bit
  header[5] = 1;    // little-endian
  header[18] = 62;  // x86-64
  return header + payload;
}

// A file that cannot be read gives a marker text, so the comparison fails with a readable message
// and needs no check of its own.
std::string read_text(const fs::path& path) { return base::read_file(path).value_or("<missing>"); }

// Each test gets a new folder holding nothing but the installed program. The tests that look for
// leftovers rely on this.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so the pattern has to be a modifiable
    // string.
    std::string pattern = (fs::temp_directory_path() / "mv-updater-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    program_ = dir_ / "mirevak-vorn";
    // 0751 is an uncommon mode, so the install test can tell kept permissions from default ones.
    ASSERT_TRUE(base::atomic_write(program_, elf_package("the running version"), {.mode = 0751}));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The configuration trusts the key of signer_ and states 1.3.4 as the running version. Each
  // offered version in the tests is to be read against that number.
  Updater updater() {
    return Updater(UpdaterConfig{.endpoint = server_.base_url() + "/mirevak-vorn/version-vorn.json",
                                 .pubkey = signer_.public_key_base64(),
                                 .current_version = "1.3.4",
                                 .install_path = program_});
  }

  // Sets the reply for the manifest path anew, so a later call decides what the next check sees.
  void serve_manifest(const Json& manifest, int status = 200) {
    server_.set_reply("GET", "/mirevak-vorn/version-vorn.json",
                      ScriptedReply{.status = status, .body = manifest.dump()});
  }
  // A manifest offering `package` for linux-x86_64, signed by `signer`.
  Json publish(const std::string& package, const std::string& version = "1.3.5", const MinisignSigner* signer = nullptr,
               const std::string& served = {}) {
    // The signature is made over `package`, while `served` is what the download returns. Passing
    // different bytes there gives a damaged download with an honest signature. An empty `served`
    // means the package itself, so an empty download cannot be asked for this way.
    Json manifest = {{"version", version},
                     {"notes", "[zh]修复[/zh][en]Fixes[/en]"},
                     {"pub_date", "2026-12-01T08:00:00Z"},
                     {"platforms",
                      {{"windows-x86_64", {{"url", "https://example.invalid/setup.exe"}, {"signature", "x"}}},
                       {"linux-x86_64",
                        {{"url", server_.base_url() + "/packages/mirevak-vorn"},
                         {"signature", (signer ? *signer : signer_).sign(package)}}}}}};
    serve_manifest(manifest);
    server_.set_reply(
        "GET", "/packages/mirevak-vorn",
        ScriptedReply{.body = served.empty() ? package : served, .content_type = "application/octet-stream"});
    // The manifest is returned so that a test can compare it with the result, or change it and
    // serve it again.
    return manifest;
  }

  // The program is as it was, and nothing was left beside it.
  void expect_untouched() {
    EXPECT_EQ(read_text(program_), elf_package("the running version"));
    // The one allowed entry is the program. A second would be a temporary file or folder left by
    // the failed install.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1u);
  }

  FakeService server_;
  MinisignSigner signer_;
  fs::path dir_;
  fs::path program_;
};

TEST_F(UpdaterTest, NoUpdateWhenTheEndpointSaysSoOrOffersNothingNewer) {
  auto u = updater();
  server_.set_reply("GET", "/mirevak-vorn/version-vorn.json", ScriptedReply{.status = 204});
  // Status 204 is a proper answer meaning no update, so the result is null and not an error.
  EXPECT_EQ(u.check(5s).value(), Json(nullptr));
  // None of these ranks above 1.3.4: one is equal, one lower, a release candidate comes before its
  // release, and build metadata does not count.
  for (const char* version : {"1.3.4", "1.3.3", "1.3.4-rc.1", "1.3.4+build.9"}) {
    serve_manifest({{"version", version}, {"url", "https://x.invalid/p"}, {"signature", "s"}});
    auto result = u.check(5s);
    ASSERT_TRUE(result) << version << ": " << result.error().display();
    EXPECT_EQ(*result, Json(nullptr)) << version;
  }
  // A newer version for other platforms only does not concern this one
  // unless it is newer: an equal version with no entry of ours is no update.
  serve_manifest({{"version", "1.3.4"}, {"platforms", {{"windows-x86_64", {{"url", "u"}, {"signature", "s"}}}}}});
  // The missing platform entry only becomes an error once the version is newer, as the failure
  // cases show with 1.3.5.
  EXPECT_EQ(u.check(5s).value(), Json(nullptr));
}

TEST_F(UpdaterTest, FindsANewerVersionWithItsNotesDateAndManifest) {
  auto manifest = publish(elf_package("1.3.5"));
  auto u = updater();
  auto result = u.check(5s);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_TRUE((*result)["rid"].is_number_integer());
  EXPECT_EQ((*result)["currentVersion"], "1.3.4");
  EXPECT_EQ((*result)["version"], "1.3.5");
  EXPECT_EQ((*result)["date"], "2026-12-01T08:00:00Z");
  EXPECT_EQ((*result)["body"], "[zh]修复[/zh][en]Fixes[/en]");
  // The manifest is passed on whole, including the entries for other platforms.
  EXPECT_EQ((*result)["rawJson"], manifest);
  auto requests = server_.requests();
  ASSERT_FALSE(requests.empty());
  // The manifest is asked for as JSON. The package download later sends a different Accept header.
  EXPECT_EQ(requests.front().header("Accept"), "application/json");

  // "name" stands for "version", a leading "v" is allowed, and top-level
  // url and signature serve every platform.
  serve_manifest({{"name", "v2.0.0"}, {"url", "https://x.invalid/p"}, {"signature", "s"}});
  result = u.check(5s);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ((*result)["version"], "2.0.0");
  // Fields absent from the manifest are present in the result as null. The leading "v" does not
  // appear in the reported version.
  EXPECT_EQ((*result)["date"], nullptr);
  EXPECT_EQ((*result)["body"], nullptr);
}

TEST_F(UpdaterTest, AFailedCheckSaysWhy) {
  auto u = updater();
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string expected;
  } cases[] = {
      {"error status", "{}", 500, std::string(kBadStatusText)},
      {"not found", "", 404, std::string(kBadStatusText)},
      {"our platform missing",
       Json{{"version", "1.3.5"}, {"platforms", {{"windows-x86_64", {{"url", "u"}, {"signature", "s"}}}}}}.dump(), 200,
       std::string(kUrlNotSetText)},
      {"no url", Json{{"version", "1.3.5"}, {"signature", "s"}}.dump(), 200, std::string(kUrlNotSetText)},
      {"no signature", Json{{"version", "1.3.5"}, {"url", "https://x.invalid/p"}}.dump(), 200,
       std::string(kSignatureNotSetText)},
      {"bad date", Json{{"version", "1.3.5"}, {"pub_date", "yesterday"}, {"url", "u"}, {"signature", "s"}}.dump(), 200,
       "invalid value for `pub_date`: yesterday"},
      {"bad version", Json{{"version", "1.3"}, {"url", "u"}, {"signature", "s"}}.dump(), 200,
       "invalid value for `version`: 1.3"},
  };
  // One updater serves all the cases, so a failed check must not spoil the next one.
  for (const auto& c : cases) {
    server_.set_reply("GET", "/mirevak-vorn/version-vorn.json", ScriptedReply{.status = c.status, .body = c.body});
    auto result = u.check(5s);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().display(), c.expected) << c.name;
  }
  server_.set_reply("GET", "/mirevak-vorn/version-vorn.json", ScriptedReply{.body = "{\"version\": "});
  auto garbled = u.check(5s);
  ASSERT_FALSE(garbled);
  // Only the start is compared, because the rest of the message carries the parser's own details.
  EXPECT_TRUE(garbled.error().display().starts_with("error decoding the update manifest")) << garbled.error().display();
}

TEST_F(UpdaterTest, ACheckEndsAtItsTimeLimitAndRefusesPlainHttpElsewhere) {
  // The reply would come after 1 s, well past the 200 ms limit below, so the check can only end by
  // its time limit.
  server_.set_reply("GET", "/mirevak-vorn/version-vorn.json", ScriptedReply{.status = 204, .delay = 1s});
  auto u = updater();
  auto slow = u.check(200ms);
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().display().starts_with("error sending request for url (")) << slow.error().display();

  Updater remote(UpdaterConfig{.endpoint = "http://example.com/version-vorn.json",
                               .pubkey = signer_.public_key_base64(),
                               .current_version = "1.3.4",
                               .install_path = program_});
  EXPECT_FALSE(remote.check(5s));
}

TEST_F(UpdaterTest, DownloadsVerifiesAndInstallsWithProgress) {
  // With the 64-byte header the package has 300,064 bytes. That is the contentLength expected
  // below and the sum the progress messages must reach.
  const std::string package = elf_package(std::string(300'000, 'n'));
  publish(package);
  auto u = updater();
  auto found = u.check(5s);
  ASSERT_TRUE(found && found->is_object());

  std::vector<Json> messages;
  // The rid from the check tells the updater which found update to download.
  auto installed = u.download_and_install((*found)["rid"].get<std::int64_t>(),
                                          [&](const Json& message) { messages.push_back(message); });
  ASSERT_TRUE(installed) << installed.error().display();
  EXPECT_EQ(read_text(program_), package);
  struct stat info {};
  ASSERT_EQ(::stat(program_.c_str(), &info), 0);
  // The mask removes the file type bits and leaves the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0751u);  // the installed file's permissions stay

  // At least one Progress message has to stand between Started and Finished. How many there are
  // depends on how the data arrives, so only their sum is checked.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
  std::size_t downloaded = 0;
  // Starts at 1 and stops before the last message, which leaves out Started and Finished.
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    ASSERT_EQ(messages[i]["event"], "Progress");
    downloaded += messages[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(downloaded, package.size());
  auto requests = server_.requests();
  EXPECT_EQ(requests.back().header("Accept"), "application/octet-stream");
  // Only the program stands in its folder: the download's folder is gone.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(UpdaterTest, ALegacySignatureInstallsToo) {
  const std::string package = elf_package("legacy");
  // This manifest has its url and signature at the top level and no platforms, so it also takes
  // that form through a whole install.
  Json manifest = {{"version", "1.4.0"},
                   {"url", server_.base_url() + "/packages/mirevak-vorn"},
                   {"signature", signer_.sign(package, false)}};
  serve_manifest(manifest);
  server_.set_reply("GET", "/packages/mirevak-vorn", ScriptedReply{.body = package});
  auto u = updater();
  auto found = u.check(5s);
  ASSERT_TRUE(found && found->is_object());
  // Without a progress callback the install has to work just the same.
  auto installed = u.download_and_install((*found)["rid"].get<std::int64_t>(), nullptr);
  ASSERT_TRUE(installed) << installed.error().display();
  EXPECT_EQ(read_text(program_), package);
}

TEST_F(UpdaterTest, RefusedPackagesChangeNothing) {
  const std::string package = elf_package(std::string(50'000, 'p'));
  MinisignSigner stranger;
  struct Case {
    const char* name;
    // Each case sets up the service just before its own check. Doing it while the table is built
    // would leave only the last case's replies in place.
    std::function<void()> arrange;
    std::string expected;
  } cases[] = {
      {"signed by another key", [&] { publish(package, "1.3.5", &stranger); }, std::string(kUnexpectedKeyText)},
      {"truncated download", [&] { publish(package, "1.3.5", nullptr, package.substr(0, 20'000)); },
       std::string(kSignatureInvalidText)},
      {"altered download", [&] { publish(package, "1.3.5", nullptr, package + "tail"); },
       std::string(kSignatureInvalidText)},
      {"not an executable", [&] { publish("#!/bin/sh\necho hi\n"); }, std::string(kInvalidBinaryText)},
      {"package missing",
       [&] {
         publish(package);
         // Must come after publish(), which sets a good reply for the same path.
         server_.set_reply("GET", "/packages/mirevak-vorn", ScriptedReply{.status = 404, .body = "gone"});
       },
       std::string(kDownloadStatusText) + ": 404 Not Found"},
      {"garbled signature",
       [&] {
         Json manifest = publish(package);
         // publish() has already served the good manifest, so the changed copy has to be served
         // again.
         manifest["platforms"]["linux-x86_64"]["signature"] = "bm90IGEgc2lnbmF0dXJl";
         serve_manifest(manifest);
       },
       std::string(kInvalidEncodingText)},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto u = updater();
    auto found = u.check(5s);
    // The check succeeds in every case, even with the garbled signature: the signature is not
    // examined until the install.
    ASSERT_TRUE(found && found->is_object()) << c.name;
    std::vector<Json> messages;
    auto installed = u.download_and_install((*found)["rid"].get<std::int64_t>(),
                                            [&](const Json& message) { messages.push_back(message); });
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().display(), c.expected) << c.name;
    // Run after each case, so a change to the program is blamed on the case that made it.
    expect_untouched();
  }
}

TEST_F(UpdaterTest, AnUnwritableFolderOrUnknownUpdateInstallsNothing) {
  publish(elf_package("new"));
  auto u = updater();
  auto found = u.check(5s);
  ASSERT_TRUE(found && found->is_object());
  // No update with this number was handed out, so the call is refused although another update has
  // been found.
  EXPECT_EQ(u.download_and_install(999, nullptr).error().display(), "resource id 999 is invalid");

  if (::geteuid() != 0) {  // root writes anywhere
    // The folder can still be listed and entered, but no entry can be created in it, so making the
    // download's temporary folder fails.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    auto installed = u.download_and_install((*found)["rid"].get<std::int64_t>(), nullptr);
    // The permissions are restored before any assertion can end the test. TearDown could not
    // remove the folder otherwise.
    fs::permissions(dir_, fs::perms::owner_all);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().display(), kTempDirFailedText);
    expect_untouched();
  }
}

TEST(UpdaterConfig, TheEnvironmentReplacesEndpointAndKeyForTests) {
  const Json settings = {{"endpoints", {"https://assets.example/mirevak-vorn/version-vorn.json"}}, {"pubkey", "KEY"}};
  ::unsetenv("MIREVAK_UPDATE_ENDPOINT");
  ::unsetenv("MIREVAK_UPDATE_PUBKEY");
  // Both variables were removed first, because values from the surrounding environment would
  // replace the settings.
  auto config = updater_config_from(settings, "1.3.4", "/opt/mirevak-vorn");
  EXPECT_EQ(config.endpoint, "https://assets.example/mirevak-vorn/version-vorn.json");
  EXPECT_EQ(config.pubkey, "KEY");
  EXPECT_EQ(config.target, "linux-x86_64");
  ::setenv("MIREVAK_UPDATE_ENDPOINT", "http://127.0.0.1:9/v.json", 1);
  ::setenv("MIREVAK_UPDATE_PUBKEY", "TESTKEY", 1);
  // The settings are the same as before, so a difference in the result comes from the environment.
  // The variables are removed again before the expectations, so later tests do not inherit them.
  config = updater_config_from(settings, "1.3.4", "/opt/mirevak-vorn");
  ::unsetenv("MIREVAK_UPDATE_ENDPOINT");
  ::unsetenv("MIREVAK_UPDATE_PUBKEY");
  EXPECT_EQ(config.endpoint, "http://127.0.0.1:9/v.json");
  EXPECT_EQ(config.pubkey, "TESTKEY");
}

TEST(ElfCheck, KnowsAnX86_64ExecutableFromOtherFiles) {
  EXPECT_TRUE(is_x86_64_elf(elf_package("")));
  std::string arm = elf_package("");
  // Only this byte differs from the accepted header, so the refusal comes from the processor type
  // alone.
  arm[18] = static_cast<char>(183);  // AArch64
  std::string thirty_two = elf_package("");
  thirty_two[4] = 1;
  // The last three are shorter than a header. The check has to refuse them without reading past
  // their end.
  for (const std::string& other : {arm, thirty_two,
                                   std::string("\x7f"
                                               "ELF"),
                                   std::string("MZ\x90"), std::string()}) {
    EXPECT_FALSE(is_x86_64_elf(other));
  }
  std::error_code ec;
  // The kernel's link names the program that is running, here the test binary itself.
  EXPECT_EQ(running_executable(), fs::read_symlink("/proc/self/exe", ec));
}

}  // namespace
}  // namespace mirevak::updater
