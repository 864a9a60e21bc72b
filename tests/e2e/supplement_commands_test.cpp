// Supplement-shot tasks through the running program, with the stand-in
// wrapper script of tests/fixtures/skills run by the real Node: a task is
// started, followed to its end and listed; a refused submission is kept as
// failed; a second task for a busy output is refused while the first runs;
// and a submission cut off by a crash is taken back at the next start.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls for a file the script writes (its pid); the script is a separate
// process, so there is no event to wait on.
bool appears(const fs::path& file) {
  for (int i = 0; i < 3000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(file);
}

class SupplementCommandsTest : public ::testing::Test {
 protected:
  SupplementCommandsTest() {
    fs::create_directories(home.path() / "mirevakvorn");
    std::ofstream(home.path() / "mirevakvorn" / "mirevak_auth.json")
        << R"({"token": "a.!!!.c", "userInfo": {"region": "CN", "apiKey": "key-1"}})";
  }
  ~SupplementCommandsTest() override {
    // A script left waiting is released.
    if (!project_dir.empty()) std::ofstream(project_dir / "release") << "";
  }

  std::map<std::string, std::string> environment() const {
    return {{"MIREVAK_RESOURCE_DIR", (fs::path(MV_TEST_SOURCE_DIR) / "fixtures" / "skills").string()}};
  }

  Json ok(HeadlessProcess& process, const std::string& cmd, const Json& args) {
    Reply reply = process.request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << ": " << reply.error;
    return reply.value;
  }

  // A project with one reference image.
  void make_project(HeadlessProcess& process) {
    const Json project = ok(process, "project_create", {{"name", "剧"}});
    project_id = project["id"].get<std::string>();
    project_dir = project["path"].get<std::string>();
    std::ofstream(project_dir / "ref.png") << "png";
  }

  Json request(const std::string& job, const std::string& prompt, const std::string& output) const {
    return {{"jobId", job},
            {"workflow", "redraw"},
            {"episode", "EP01"},
            {"group", "G1"},
            {"sourceShotIds", {"s1"}},
            {"sourceShotOrdinals", {1}},
            {"prompt", prompt},
            {"references", {{{"kind", "image"}, {"name", "参考"}, {"path", "ref.png"}}}},
            {"model", "m"},
            {"durationSeconds", 5},
            {"aspectRatio", "9:16"},
            {"outputPath", "补镜头/" + output + ".mp4"},
            {"metadataPath", "补镜头/" + output + ".json"}};
  }

  Json stored(const std::string& job) const {
    return Json::parse(read_all(project_dir / ".mirevak/runs/supplement_tasks" / (job + ".json")));
  }

  store::testing::TempDir home;
  std::string project_id;
  fs::path project_dir;
};

TEST_F(SupplementCommandsTest, StartWaitListAndRefusals) {
  HeadlessProcess process(fs::canonical(home.path()), environment());
  make_project(process);
  const fs::path root = fs::canonical(project_dir);

  const Json started =
      ok(process, "project_start_supplement_task", {{"projectId", project_id}, {"request", request("a", "ok", "a")}});
  EXPECT_EQ(started["status"], "running");
  EXPECT_EQ(started["taskNo"], "T-a");
  const Json seen = Json::parse(started["error"].get<std::string>());
  EXPECT_EQ(seen["key"], "key-1");
  EXPECT_EQ(seen["cwd"], root.string());
  EXPECT_TRUE(started["runnerInstanceId"].get<std::string>().starts_with("runner-"));

  const Json finished = ok(process, "project_wait_supplement_task", {{"projectId", project_id}, {"jobId", "a"}});
  EXPECT_EQ(finished["status"], "success");
  EXPECT_EQ(finished["resultUrl"], "https://example.invalid/clip.mp4");
  EXPECT_TRUE(fs::exists(project_dir / "补镜头/a.mp4"));

  // A refused submission is answered as a failed task, and stays so.
  const Json refused =
      ok(process, "project_start_supplement_task", {{"projectId", project_id}, {"request", request("b", "fail", "b")}});
  EXPECT_EQ(refused["status"], "failed");
  EXPECT_EQ(refused["error"], "quota");
  EXPECT_EQ(refused["failureCode"], "submission_failed");
  EXPECT_EQ(stored("b")["failureCode"], "submission_failed");

  const Json listed = ok(process, "project_list_supplement_tasks", {{"projectId", project_id}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["jobId"], "b");
  EXPECT_EQ(listed[1]["jobId"], "a");
  EXPECT_EQ(listed[1]["status"], "success");

  // While a submission runs, its job id and its output are taken, and
  // recovery leaves it alone however long it has been silent.
  process.send("slow", "project_start_supplement_task",
               {{"projectId", project_id}, {"request", request("c", "hang", "c")}});
  ASSERT_TRUE(appears(project_dir / "hang.pid"));
  auto error = [&](const Json& args) {
    Reply reply = process.request("project_start_supplement_task", args);
    EXPECT_FALSE(reply.ok);
    return reply.error;
  };
  EXPECT_EQ(error({{"projectId", project_id}, {"request", request("d", "ok", "c")}}), "该补镜头输出已有进行中的任务");
  EXPECT_EQ(error({{"projectId", project_id}, {"request", request("c", "ok", "other")}}),
            "该补镜头任务已经登记，请勿重复提交");
  ok(process, "project_recover_supplement_tasks", {{"projectId", project_id}});
  EXPECT_EQ(stored("c")["status"], "submitting");
  std::ofstream(project_dir / "release") << "";
  Reply slow = process.answer("slow");
  ASSERT_TRUE(slow.ok) << slow.error;
  EXPECT_EQ(slow.value["status"], "running");

  // Requests that fail their checks leave nothing behind.
  Json bad = request("e", "ok", "e");
  bad["aspectRatio"] = "9:0";
  EXPECT_EQ(error({{"projectId", project_id}, {"request", bad}}), "项目视频画幅无效");
  EXPECT_FALSE(fs::exists(project_dir / ".mirevak/runs/supplement_tasks/e.json"));
  Reply unknown = process.request("project_wait_supplement_task", {{"projectId", project_id}, {"jobId", "nope"}});
  EXPECT_TRUE(unknown.error.starts_with("读取补镜头任务失败: ")) << unknown.error;
  EXPECT_EQ(process.request("project_wait_supplement_task", {{"projectId", project_id}, {"jobId", "../a"}}).error,
            "补镜头 jobId 无效");
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

TEST_F(SupplementCommandsTest, SubmissionCutOffByACrashIsMarkedAtTheNextStart) {
  {
    HeadlessProcess process(fs::canonical(home.path()), environment());
    make_project(process);
    process.send("slow", "project_start_supplement_task",
                 {{"projectId", project_id}, {"request", request("c", "hang", "c")}});
    ASSERT_TRUE(appears(project_dir / "hang.pid"));
    process.kill_now();
    // The script outlives the program (it runs in a session of its own);
    // end it too, as a machine restart would.
    ::kill(std::stoi(read_all(project_dir / "hang.pid")), SIGKILL);
  }
  HeadlessProcess process(fs::canonical(home.path()), environment());
  const Json recovered = ok(process, "project_recover_supplement_tasks", {{"projectId", project_id}});
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0]["status"], "failed");
  EXPECT_EQ(recovered[0]["failureCode"], "submission_interrupted");
  EXPECT_TRUE(recovered[0]["updatedAt"].get<std::string>().ends_with("+00:00"));
  EXPECT_EQ(stored("c")["status"], "failed");
  // Finished now, the task can be closed.
  EXPECT_EQ(ok(process, "project_dismiss_supplement_task", {{"projectId", project_id}, {"jobId", "c"}})["status"],
            "failed");
  EXPECT_EQ(ok(process, "project_list_supplement_tasks", {{"projectId", project_id}}), Json::array());
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
