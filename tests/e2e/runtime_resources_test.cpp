// The runtime commands and the start-up resource status of the running
// program, against the fake object storage or with no storage at all.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "e2e/headless_process.h"
#include "fakes/fake_object_storage.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using testing::FakeObjectStorage;

class TempHome {
 public:
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "mv-e2e-runtimes-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_answering(const fs::path& path, const std::string& flag, const std::string& answer) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n[ \"$1\" = \"" << flag << "\" ] || exit 2\necho '" << answer << "'\n";
  ::chmod(path.c_str(), 0755);
}

// A folder with a "system" codex, ffmpeg and ffprobe, put first on PATH.
std::string system_path_with_fakes(const fs::path& dir) {
  write_answering(dir / "codex", "--version", "codex-cli 0.39.0");
  write_answering(dir / "ffmpeg", "-version", "ffmpeg version 6.0 Copyright");
  write_answering(dir / "ffprobe", "-version", "ffprobe version 6.0 Copyright");
  return dir.string() + ":" + std::getenv("PATH");
}

// Waits for the status event that brings the run's third outcome, then
// answers the status the program reports. A run's events carry its number
// in their first log line.
Json settled_status(HeadlessProcess& process, int run) {
  const std::string first_line = "Startup resources: run " + std::to_string(run);
  process.wait_for_event([&](const Json& e) {
    return e.at("event") == "startup-resource-status" && e.at("payload").at("logs").at(0) == first_line &&
           e.at("payload").at("completed") == 3;
  });
  Reply reply = process.request("startup_resource_status");
  EXPECT_TRUE(reply.ok) << reply.error;
  return reply.value;
}

std::vector<Json> status_events(const HeadlessProcess& process) {
  std::vector<Json> out;
  for (const auto& e : process.events()) {
    if (e["event"] == "startup-resource-status") out.push_back(e["payload"]);
  }
  return out;
}

TEST(RuntimeResources, StartupInstallsFromTheStorageAndRepairFindsThemCurrent) {
  TempHome home;
  FakeObjectStorage storage;
  storage.publish_standard({});
  HeadlessProcess process(home.path(), {{"MIREVAK_RESOURCE_MANIFEST_URL", storage.manifest_url()},
                                        {"PATH", system_path_with_fakes(home.path() / "system-bin")}});

  Json done = settled_status(process, 1);
  EXPECT_EQ(done["status"], "ready") << done.dump();
  auto events = status_events(process);
  ASSERT_EQ(events.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i]["completed"], i);
    EXPECT_EQ(events[i]["total"], 3);
  }
  EXPECT_EQ(events[0]["status"], "running");
  EXPECT_EQ(events[0]["logs"][0], "Startup resources: run 1");

  const fs::path tools = process.config_dir() / "tools";
  EXPECT_TRUE(fs::exists(tools / "node" / "linux_x64-22.12.0" / ".version.json"));
  EXPECT_TRUE(fs::exists(tools / "codex" / "linux_x64-0.40.0" / ".version.json"));
  EXPECT_TRUE(fs::exists(tools / "node" / ".version.json"));

  Reply diagnostics = process.request("get_runtime_diagnostics");
  ASSERT_TRUE(diagnostics.ok) << diagnostics.error;
  ASSERT_EQ(diagnostics.value.size(), 3u);
  EXPECT_EQ(diagnostics.value[0]["name"], "FFmpeg");
  EXPECT_EQ(diagnostics.value[0]["version"], "6.0");
  EXPECT_EQ(diagnostics.value[1]["version"], "0.40.0");
  EXPECT_EQ(diagnostics.value[1]["executablePath"], (tools / "codex" / "linux_x64-0.40.0" / "bin" / "codex").string());
  EXPECT_EQ(diagnostics.value[2]["version"], "22.12.0");

  const auto downloads = storage.package_downloads();
  Reply repaired = process.request("repair_runtime_resources");
  ASSERT_TRUE(repaired.ok) << repaired.error;
  EXPECT_EQ(repaired.value["status"], "ready");
  EXPECT_EQ(repaired.value["error"], nullptr);
  EXPECT_EQ(repaired.value["diagnostics"].size(), 3u);
  EXPECT_EQ(storage.package_downloads(), downloads);

  // A retry answers the new run at once and runs its tasks again.
  Reply retried = process.request("startup_resource_retry");
  ASSERT_TRUE(retried.ok) << retried.error;
  EXPECT_EQ(retried.value["logs"][0], "Startup resources: run 2");
  EXPECT_EQ(settled_status(process, 2)["status"], "ready");
  events = status_events(process);
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events[4]["status"], "running");
  EXPECT_EQ(events[4]["completed"], 0);
  EXPECT_EQ(events[4]["logs"][0], "Startup resources: run 2");
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

TEST(RuntimeResources, WithoutStorageTheSystemRuntimesAreFound) {
  TempHome home;
  // node, npm and npx beside the fakes: a system Node as the lookup needs it.
  const fs::path bin = home.path() / "system-bin";
  write_answering(bin / "node", "--version", "v22.1.0");
  std::ofstream(bin / "npm") << "#!/bin/sh\necho 10.0.0\n";
  std::ofstream(bin / "npx") << "#!/bin/sh\necho 10.0.0\n";
  ::chmod((bin / "npm").c_str(), 0755);
  ::chmod((bin / "npx").c_str(), 0755);
  HeadlessProcess process(home.path(), {{"PATH", system_path_with_fakes(bin)}});

  Json done = settled_status(process, 1);
  EXPECT_EQ(done["status"], "ready") << done.dump();
  Reply diagnostics = process.request("get_runtime_diagnostics");
  ASSERT_TRUE(diagnostics.ok) << diagnostics.error;
  EXPECT_EQ(diagnostics.value,
            (Json::array({{{"name", "FFmpeg"}, {"version", "6.0"}, {"executablePath", (bin / "ffmpeg").string()}},
                          {{"name", "Codex"}, {"version", "0.39.0"}, {"executablePath", (bin / "codex").string()}},
                          {{"name", "Node"}, {"version", "22.1.0"}, {"executablePath", (bin / "node").string()}}})));
  // The manifest was asked for from a process of the program's own: the
  // program left idle after its check has not loaded the HTTP and TLS stack.
  std::ifstream maps("/proc/" + std::to_string(process.pid()) + "/maps");
  const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(mapped.empty());
  for (const char* library : {"libcurl", "libssl", "libcrypto", "libgnutls"})
    EXPECT_EQ(mapped.find(library), std::string::npos) << library;
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

// A launcher script refused for want of its interpreter works once the
// interpreter is installed, without a restart.
TEST(RuntimeResources, ALauncherWhoseInterpreterArrivesLaterIsFoundAtTheNextLook) {
  TempHome home;
  const fs::path bin = home.path() / "system-bin";
  const std::string path = system_path_with_fakes(bin);
  std::ofstream(bin / "codex", std::ios::trunc) << "#!/usr/bin/env mv-late-interpreter\n";
  HeadlessProcess process(home.path(), {{"PATH", path}});
  auto codex_version = [&process] {
    Reply diagnostics = process.request("get_runtime_diagnostics");
    EXPECT_TRUE(diagnostics.ok) << diagnostics.error;
    return diagnostics.value.at(1).value("version", Json()).dump();
  };
  settled_status(process, 1);
  EXPECT_EQ(codex_version(), "null");

  std::ofstream(bin / "mv-late-interpreter") << "#!/bin/sh\necho 'codex-cli 0.39.0'\n";
  ::chmod((bin / "mv-late-interpreter").c_str(), 0755);
  EXPECT_EQ(codex_version(), "\"0.39.0\"");
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
