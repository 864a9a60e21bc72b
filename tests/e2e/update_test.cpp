// Self-update through the shell's updater calls, against an update server
// on the loopback interface with a key pair made by the test: the program
// runs from a folder of its own (a hard link to the built program), so an
// installed update replaces that file and nothing else.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/temp_home.h"
#include "base/fs.h"
#include "fakes/fake_service.h"
#include "fakes/minisign_signer.h"
#include "headless_process.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using mirevak::testing::FakeService;
using mirevak::testing::MinisignSigner;
using mirevak::testing::ScriptedReply;

constexpr const char* kManifestPath = "/mirevak-vorn/version-vorn.json";

// A folder beside the built program (so a hard link can stand for it),
// removed afterwards; `beside` stands for the program's folder.
class ProgramFolder {
 public:
  explicit ProgramFolder(const fs::path& beside = fs::path(MV_BINARY_PATH).parent_path()) {
    std::string pattern = (beside / "update-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder beside the built program (" + pattern +
                               "): " + std::strerror(errno) + "; the update tests replace a copy of it there");
    }
    dir_ = pattern;
    program_ = dir_ / "mirevak-vorn";
    std::error_code ec;
    fs::create_hard_link(MV_BINARY_PATH, program_, ec);
    if (ec) fs::copy_file(MV_BINARY_PATH, program_);
  }
  ~ProgramFolder() { fs::remove_all(dir_); }
  const fs::path& program() const { return program_; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  fs::path program_;
};

class UpdateTest : public ::testing::Test {
 protected:
  UpdateTest() : package_(*base::read_file(MV_UPDATED_APP_PATH)) {}

  std::map<std::string, std::string> env() const {
    return {{"MIREVAK_UPDATE_ENDPOINT", server_.base_url() + kManifestPath},
            {"MIREVAK_UPDATE_PUBKEY", signer_.public_key_base64()}};
  }

  void publish(const std::string& signature) {
    Json manifest = {
        {"version", "1.3.5"},
        {"notes", "[en]Fixes[/en]"},
        {"pub_date", "2026-12-01T08:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", server_.base_url() + "/packages/mirevak-vorn"}, {"signature", signature}}}}}};
    server_.set_reply("GET", kManifestPath, ScriptedReply{.body = manifest.dump()});
    server_.set_reply("GET", "/packages/mirevak-vorn",
                      ScriptedReply{.body = package_, .content_type = "application/octet-stream"});
  }

  std::vector<Json> channel_messages(const HeadlessProcess& process, const std::string& channel) const {
    std::vector<Json> messages;
    for (const auto& event : process.events()) {
      if (event["event"] == channel) messages.push_back(event["payload"]);
    }
    return messages;
  }

  bool program_unchanged() const {
    return fs::equivalent(folder_.program(), MV_BINARY_PATH) ||
           base::read_file(folder_.program()) == base::read_file(MV_BINARY_PATH);
  }

  FakeService server_;
  MinisignSigner signer_;
  std::string package_;
  app::testing::TempDir home_;
  ProgramFolder folder_;
};

// Where no folder can be made beside the program (a read-only folder; here,
// as root may write anywhere, a file or a missing folder in its place) the
// update tests fail with a message that says so.
TEST(UpdateTestFolder, NoFolderBesideTheProgramFailsWithAMessage) {
  app::testing::TempDir home;
  std::ofstream(home.path() / "file") << "x";
  for (const fs::path& beside : {home.path() / "file", home.path() / "missing"}) {
    SCOPED_TRACE(beside);
    try {
      ProgramFolder folder(beside);
      ADD_FAILURE() << "made " << folder.dir();
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(
          std::string(error.what())
              .starts_with("cannot make a folder beside the built program (" + beside.string() + "/update-test-"))
          << error.what();
    }
  }
}

TEST_F(UpdateTest, NothingOfferedMeansNoUpdate) {
  HeadlessProcess process(home_.path(), env(), folder_.program());
  server_.set_reply("GET", kManifestPath, ScriptedReply{.status = 204});
  Reply none = process.request("plugin:updater|check", {{"timeout", 30000}});
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(none.value, nullptr);

  server_.set_reply(
      "GET", kManifestPath,
      ScriptedReply{.body = Json{{"version", "1.3.4"}, {"url", "https://x.invalid/p"}, {"signature", "s"}}.dump()});
  Reply same = process.request("plugin:updater|check", {{"timeout", 30000}});
  ASSERT_TRUE(same.ok) << same.error;
  EXPECT_EQ(same.value, nullptr);

  server_.set_reply(
      "GET", kManifestPath,
      ScriptedReply{.body =
                        Json{{"version", "1.3.5"},
                             {"platforms", {{"windows-x86_64", {{"url", "https://x.invalid/p"}, {"signature", "s"}}}}}}
                            .dump()});
  Reply other_platform = process.request("plugin:updater|check", {{"timeout", 30000}});
  EXPECT_EQ(other_platform.error, "the `url` field was not set on the updater response");
  EXPECT_EQ(process.close_input_and_wait(), 0);
  EXPECT_TRUE(program_unchanged());
}

TEST_F(UpdateTest, ABadSignatureInstallsNothing) {
  MinisignSigner stranger;
  publish(stranger.sign(package_));
  HeadlessProcess process(home_.path(), env(), folder_.program());
  Reply found = process.request("plugin:updater|check", {{"timeout", 30000}});
  ASSERT_TRUE(found.ok) << found.error;
  Reply installed =
      process.request("plugin:updater|download_and_install", {{"rid", found.value["rid"]}, {"onEvent", 3}});
  EXPECT_EQ(installed.error, "The signature was created with a different key than the one provided");

  publish(signer_.sign(package_ + "tampered"));
  found = process.request("plugin:updater|check", {{"timeout", 30000}});
  ASSERT_TRUE(found.ok) << found.error;
  installed = process.request("plugin:updater|download_and_install", {{"rid", found.value["rid"]}, {"onEvent", 4}});
  EXPECT_EQ(installed.error, "The signature verification failed");
  EXPECT_TRUE(program_unchanged());
  // The program still answers, and nothing was left beside it.
  EXPECT_TRUE(process.request("plugin:app|version").ok);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.dir()), fs::directory_iterator()), 1);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

TEST_F(UpdateTest, FoundDownloadedVerifiedInstalledAndRestartedIntoTheNewVersion) {
  publish(signer_.sign(package_));
  HeadlessProcess process(home_.path(), env(), folder_.program());

  Reply found = process.request("plugin:updater|check", {{"timeout", 30000}});
  ASSERT_TRUE(found.ok) << found.error;
  ASSERT_TRUE(found.value.is_object());
  EXPECT_EQ(found.value["currentVersion"], "1.3.4");
  EXPECT_EQ(found.value["version"], "1.3.5");
  EXPECT_EQ(found.value["body"], "[en]Fixes[/en]");

  Reply installed =
      process.request("plugin:updater|download_and_install", {{"rid", found.value["rid"]}, {"onEvent", 41}});
  ASSERT_TRUE(installed.ok) << installed.error;
  auto messages = channel_messages(process, "channel:41");
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package_.size()}}}}));
  EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
  std::size_t downloaded = 0;
  for (std::size_t i = 1; i + 1 < messages.size(); ++i)
    downloaded += messages[i]["data"]["chunkLength"].get<std::size_t>();
  EXPECT_EQ(downloaded, package_.size());
  EXPECT_EQ(base::read_file(folder_.program()).value_or(""), package_);
  EXPECT_EQ(base::read_file(MV_BINARY_PATH).value_or("").size(), fs::file_size(MV_BINARY_PATH));

  // The update restart: the quitting mark, then the new program in place of
  // this one, on the same standard streams and with the same arguments.
  Reply prepared = process.request("prepare_update_restart");
  ASSERT_TRUE(prepared.ok) << prepared.error;
  EXPECT_EQ(prepared.value, true);
  Reply restarted = process.request("plugin:process|restart");
  ASSERT_TRUE(restarted.ok) << restarted.error;
  // Lines sent before the new program reads its input would die with the
  // old one, so the test waits for its first word.
  Reply started = process.answer("updated-program-started");
  ASSERT_TRUE(started.ok) << started.error;
  EXPECT_EQ(started.value["args"], Json::array({"--headless"}));
  Reply answer = process.request("plugin:app|version");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value["updatedProgram"], true);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
