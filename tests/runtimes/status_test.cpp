/*
 * Checks how the FFmpeg, Codex and Node runtimes are reported, installed at start-up and repaired.
 * The first tests build status records and compare their JSON form. RuntimeReportTest then points
 * HOME and PATH into a temporary directory with fake executables, so that diagnostics and report
 * lines show known versions. StartupTest adds a fake object storage: retry() starts a run in the
 * background, the callback records its events under a mutex, and settled() polls until the
 * outcomes are in. The storage has to be set up before retry(), because the run depends on what it
 * serves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/async/runtime.h"
#include "fake_runtimes.h"
#include "fakes/fake_object_storage.h"
#include "runtimes/diagnostics.h"
#include "runtimes/layout.h"
#include "runtimes/manifest.h"
#include "runtimes/repair.h"
#include "runtimes/startup_status.h"

namespace mirevak::runtimes {
namespace {

using namespace testing;
using mirevak::testing::FakeObjectStorage;

TEST(RuntimeStatusRecord, BuildAndJsonForm) {
  // A failed outcome counts as completed too, so one success and two failures give 3 of 3. The
  // first error in order, "A", becomes the status error and "B" is not shown.
  auto status =
      build_runtime_status({std::nullopt, "A", "B"}, {RuntimeDiagnostic{"FFmpeg", std::nullopt, std::nullopt}});
  EXPECT_EQ(records::to_json(status), json::parse(R"({"status":"error","completed":3,"total":3,"error":"A",
                           "diagnostics":[{"name":"FFmpeg","version":null,"executablePath":null}]})")
                                          .value());
  // With no error among the outcomes the status is "ready", even though the list of diagnostics is
  // empty.
  auto ready = build_runtime_status({std::nullopt, std::nullopt, std::nullopt}, {});
  EXPECT_EQ(ready.status, "ready");
  EXPECT_FALSE(ready.error);
}

TEST(StartupStatusRecord, JsonFormLeavesTheRunOut) {
  // Before a run the status is "ready" with 0 of 0, not "running". The exact text also fixes the
  // order of the members.
  EXPECT_EQ(json::dump_compact(records::to_json(initial_startup_resource_status())),
            R"({"status":"ready","completed":0,"total":0,"error":null,"logs":[]})");
  // The final 7 is the run number. It is kept in the record but must not appear in the JSON text
  // below.
  StartupResourceStatus s{"error", 3, 3, "boom", {"a"}, 7};
  EXPECT_EQ(json::dump_compact(records::to_json(s)),
            R"({"status":"error","completed":3,"total":3,"error":"boom","logs":["a"]})");
}

class RuntimeReportTest : public ::testing::Test {
 protected:
  TempDir home;
  // Declared after home, so it is destroyed first, while the directory its variables point into
  // still exists.
  ScopedEnv env;
  fs::path tools() const { return home / "tools"; }
  void SetUp() override {
    env.set("HOME", home.path().string());
    make_codex_dir(home / "system-bin", "0.39.0");
    make_ffmpeg_dir(home / "system-bin", "6.0");
    // The fake directory goes in front, so its codex and ffmpeg win over any the machine has. The
    // old PATH stays behind it to keep ordinary commands reachable.
    env.set("PATH", (home / "system-bin").string() + ":" + std::getenv("PATH"));
  }
};

TEST_F(RuntimeReportTest, DiagnosticsListTheThreeRuntimesAsTheyWouldRun) {
  // Node is placed only in the tools directory, while the other two come from the search path. The
  // list thus has to combine both sources, in the fixed order FFmpeg, Codex, Node.
  make_node_dir(node_install_dir(tools()) / "linux_x64-22.12.0", "22.12.0");
  const auto list = runtime_diagnostics(tools());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (RuntimeDiagnostic{"FFmpeg", "6.0", (home / "system-bin" / "ffmpeg").string()}));
  EXPECT_EQ(list[1], (RuntimeDiagnostic{"Codex", "0.39.0", (home / "system-bin" / "codex").string()}));
  EXPECT_EQ(list[2], (RuntimeDiagnostic{"Node", "22.12.0",
                                        (node_install_dir(tools()) / "linux_x64-22.12.0" / "node").string()}));
}

TEST_F(RuntimeReportTest, ReportLines) {
  std::vector<std::string> lines;
  runtime_report(lines, RuntimeKind::Node, "system", std::nullopt);
  // This codex succeeds but prints nothing. The report must still give its path, with "version
  // unknown", and not treat it as missing.
  write_script(home / "mute" / "codex", "exit 0");
  runtime_report(lines, RuntimeKind::Codex, "downloaded", home / "mute");
  runtime_report(lines, RuntimeKind::Ffmpeg, "system", home / "system-bin");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Node system: not found",
                       "Codex downloaded: version unknown, path " + (home / "mute").string(),
                       "FFmpeg system: version 6.0, path " + (home / "system-bin").string(),
                   }));

  // Only the version file exists, with no downloaded executable beside it. The metadata line is
  // still written, and as the file has no minPlatformVersion the minimum falls back to the
  // version, 0.40.0. The selected Codex remains the system one at 0.39.0, although that is below
  // the recorded minimum.
  write_text(codex_install_dir(tools()) / ".version.json", R"({"platform":"linux_x64","platformVersion":"0.40.0"})");
  base::Runtime runtime;
  auto report = runtime.block_on(startup_resource_report(runtime, 4, "1.3.4", tools()));
  ASSERT_GE(report.size(), 3u);
  EXPECT_EQ(report[0], "Startup resources: run 4");
  EXPECT_EQ(report[1], "App version: 1.3.4");
  EXPECT_EQ(report[2], "Runtime platform: linux/x86_64");
  // Takes entries 6 to 9, the four Codex lines. Adding a line earlier in the report shifts these
  // positions.
  const std::vector<std::string> codex_lines(report.begin() + 6, report.begin() + 10);
  EXPECT_EQ(codex_lines, (std::vector<std::string>{
                             "Codex system: version 0.39.0, path " + (home / "system-bin").string(),
                             "Codex downloaded: not found",
                             "Codex downloaded metadata: version 0.40.0, min 0.40.0",
                             "Codex selected: version 0.39.0, path " + (home / "system-bin").string(),
                         }));
  EXPECT_EQ(report.back(), "Node installed: not found");
}

TEST_F(RuntimeReportTest, EachExecutableRunsOncePerReportAndItsOwnAnswerIsTheVersion) {
  // Every runtime on the search path, each executable noting its runs; npm
  // and npx answer a version of their own that must not become Node's.
  const fs::path bin = home / "counted-bin";
  const fs::path runs = home / "runs.txt";
  // Writes a script that notes its name before it looks at the argument, so a call with the wrong
  // flag is counted as well. Such a call exits with 2 and gives no version.
  auto counted = [&](const std::string& name, const std::string& flag, const std::string& answer) {
    write_script(bin / name, "echo " + name + " >> '" + runs.string() + "'\n[ \"$1\" = \"" + flag +
                                 "\" ] || exit 2\necho '" + answer + "'");
  };
  counted("ffmpeg", "-version", "ffmpeg version 7.1 Copyright");
  counted("ffprobe", "-version", "ffprobe version 9.9 Copyright");
  counted("codex", "--version", "codex-cli 0.41.0");
  counted("node", "--version", "v22.12.0");
  counted("npm", "--version", "10.9.0");
  counted("npx", "--version", "10.9.0");
  // This directory goes ahead of system-bin, which SetUp already put on PATH, so FFmpeg must be
  // reported as 7.1 and not 6.0.
  env.set("PATH", bin.string() + ":" + std::getenv("PATH"));

  base::Runtime runtime;
  const auto report = runtime.block_on(startup_resource_report(runtime, 1, "1.3.4", tools()));
  const std::string at = ", path " + bin.string();
  // The ffprobe answer 9.9 must not replace FFmpeg's 7.1, just as npm's 10.9.0 must not replace
  // Node's 22.12.0.
  for (const std::string& expected :
       {"FFmpeg system: version 7.1" + at, "FFmpeg selected: version 7.1" + at, "Codex system: version 0.41.0" + at,
        "Node system: version 22.12.0" + at, "Node selected: version 22.12.0" + at}) {
    EXPECT_NE(std::find(report.begin(), report.end(), expected), report.end()) << expected;
  }
  // Sorting removes the order in which the executables ran. Comparing the whole list then catches
  // a second run as a duplicate name and a skipped one as a gap.
  std::vector<std::string> ran;
  std::ifstream in(runs);
  for (std::string line; std::getline(in, line);) ran.push_back(line);
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"codex", "ffmpeg", "ffprobe", "node", "npm", "npx"}));
}

// The start-up runs against the fake storage, with the events recorded.
class StartupTest : public RuntimeReportTest {
 protected:
  FakeObjectStorage storage;
  base::Runtime runtime;
  // The members are built in order of declaration: the installer takes the runtime, and startup
  // takes the installer. The mutex and events come before startup because its callback uses them.
  RuntimeInstaller installer{runtime, home / "tools", MV_BINARY_PATH};
  std::mutex mutex;
  std::vector<Json> events;
  StartupResources startup{installer,
                           [this](std::string_view event, const Json& payload) {
                             // Outcomes arrive while the test thread is polling or reading, so the
                             // list of events is guarded.
                             std::lock_guard lock(mutex);
                             EXPECT_EQ(event, "startup-resource-status");
                             events.push_back(payload);
                           },
                           "1.3.4"};

  void SetUp() override {
    RuntimeReportTest::SetUp();
    // Directs manifest requests to the fake storage. This has to be in place before a test starts
    // a run or a repair.
    env.set(kManifestUrlVariable, storage.manifest_url());
  }
  // Stops the runtime while the other members still exist. Members are destroyed in reverse order,
  // so without this startup, events and mutex would be gone before the runtime.
  void TearDown() override { runtime.stop(); }

  // Waits until the current run has all three outcomes.
  StartupResourceStatus settled() {
    // 1200 polls of 50 ms give a run about a minute to finish.
    for (int i = 0; i < 1200; ++i) {
      auto now = startup.current();
      // This also holds for the initial 0 of 0, so call settled() only after retry(), which must
      // have put the new run's total in place by the time it returns.
      if (now.completed == now.total) return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Marks the test as failed without ending it, so the caller still gets a status to compare.
    ADD_FAILURE() << "the start-up tasks did not finish";
    return startup.current();
  }
  std::vector<Json> events_copy() {
    // Copies under the lock, so that tests can index the result freely while further events may
    // come in.
    std::lock_guard lock(mutex);
    return events;
  }
};

TEST_F(StartupTest, ARunEmitsItsStartThenEachOutcome) {
  storage.publish_standard({});
  startup.retry();
  auto done = settled();
  EXPECT_EQ(done.status, "ready");
  EXPECT_FALSE(done.error);
  const auto seen = events_copy();
  // One event for the start and one for each of the three outcomes. Event i carries completed = i,
  // so the counts run 0, 1, 2, 3 without a jump.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0]["status"], "running");
  EXPECT_EQ(seen[0]["total"], 3);
  EXPECT_EQ(seen[0]["logs"][0], "Startup resources: run 1");
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i]["completed"], i) << i;
  EXPECT_EQ(seen[3]["status"], "ready");
  // The outcomes are the last three log lines. They are sorted because the installs may finish in
  // a different order from run to run.
  std::vector<std::string> outcomes(done.logs.end() - 3, done.logs.end());
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"Codex: ready", "FFmpeg: ready", "Node: ready"}));
  EXPECT_TRUE(fs::exists(node_install_dir(tools()) / "linux_x64-22.12.0"));
}

TEST_F(StartupTest, AFailureEndsInErrorAndARetryStartsAFreshRun) {
  // A package that fails its checksum fails even where a system Node exists.
  Json manifest = storage.publish_standard({});
  // Has the 64 digits of a SHA-256 value but does not match the package, so the download works and
  // the check fails.
  manifest["tools"]["node"]["sha256_linux_x64"] = std::string(64, 'f');
  storage.set_manifest(manifest);
  startup.retry();
  auto done = settled();
  EXPECT_EQ(done.status, "error");
  ASSERT_TRUE(done.error);
  EXPECT_TRUE(done.error->starts_with("下载的 Node runtime 校验失败")) << *done.error;
  // The failed install sends an outcome event like the others, so the total is still four.
  EXPECT_EQ(events_copy().size(), 4u);

  // The retry answers a fresh run at once; the repaired manifest lets it pass.
  storage.publish_standard({});
  startup.retry();
  EXPECT_EQ(settled().status, "ready");
  const auto seen = events_copy();
  // Events pile up across runs: 0 to 3 belong to run 1 and 4 to 7 to run 2.
  ASSERT_EQ(seen.size(), 8u);
  // The new run starts afresh: running, nothing completed, no error.
  EXPECT_EQ(seen[4]["status"], "running");
  EXPECT_EQ(seen[4]["completed"], 0);
  EXPECT_EQ(seen[4]["error"], nullptr);
  EXPECT_EQ(seen[4]["logs"][0], "Startup resources: run 2");
}

TEST_F(StartupTest, OutcomesOfAnEarlierRunAreDroppedAndCompletedNeverPassesTotal) {
  storage.set_manifest_text("{}", 404);
  startup.retry();
  settled();
  const auto before = events_copy().size();
  // Run 1 is the current run and already has its three outcomes. A fourth one is sent as an event,
  // but completed stays at 3.
  startup.record_install_outcome(1, RuntimeKind::Node, std::string("late"));
  EXPECT_EQ(startup.current().completed, 3);
  EXPECT_EQ(events_copy().size(), before + 1) << "the current run's extra outcome is still sent";
  // Run 0 is not the current run, so its outcome changes nothing and sends no event.
  startup.record_install_outcome(0, RuntimeKind::Node, std::nullopt);
  EXPECT_EQ(events_copy().size(), before + 1);
}

TEST_F(StartupTest, RepairInstallsInOrderAndAnswersTheStatus) {
  storage.publish_standard({});
  auto status = runtime.block_on(repair_runtime_resources(installer));
  EXPECT_EQ(status.status, "ready");
  EXPECT_EQ(status.completed, 3);
  ASSERT_EQ(status.diagnostics.size(), 3u);
  // The diagnostics are in the order FFmpeg, Codex, Node. Codex shows the installed 0.40.0, which
  // now takes the place of the system's 0.39.0.
  EXPECT_EQ(status.diagnostics[1].version, "0.40.0");
  EXPECT_EQ(status.diagnostics[2].version, "22.12.0");
  EXPECT_TRUE(events_copy().empty()) << "a repair sends no start-up event";

  // Codex's package goes missing: the Codex text is the error, Node still installs.
  storage.publish_standard({.node = "22.13.0", .codex = "0.41.0"});
  storage.put_package("codex-0.41.0.zip", "", 404);
  status = runtime.block_on(repair_runtime_resources(installer));
  EXPECT_EQ(status.status, "error");
  EXPECT_EQ(status.error, "下载 Codex runtime 失败: HTTP 404 Not Found");
  // Node comes after Codex in the order, so its new version proves that the failure did not end
  // the repair.
  EXPECT_EQ(status.diagnostics[2].version, "22.13.0");
}

}  // namespace
}  // namespace mirevak::runtimes
