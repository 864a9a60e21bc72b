// Registration of supplement tasks and the outcomes of wrapper script runs,
// with small Node scripts standing in for the skill's wrapper.

#include "workflows/supplement_runs.h"

#include <gtest/gtest.h>

#include "support/json_keys.h"
#include "workflows/skill_scripts.h"
#include "workflows/supplement_tasks.h"
#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using records::SupplementTaskRecord;

const fs::path kNodeProgram = resolve_node_program(std::nullopt);

class SupplementRuns : public test::ProjectDir {
 protected:
  // a.png is never created: registration does not look for the reference files, which is a rule of
  // validate_supplement_task_request.
  records::StartSupplementTaskRequest request(const std::string& job, const std::string& output) {
    records::StartSupplementTaskRequest r;
    r.jobId = job;
    r.workflow = "redraw";
    r.prompt = "p";
    r.model = "m";
    r.durationSeconds = 5;
    r.aspectRatio = "9:16";
    r.references = {{"image", "a", "a.png"}};
    r.outputPath = output;
    r.metadataPath = output + ".json";
    return r;
  }
  // A fixed moment, so that times in the records can be compared exactly.
  base::TimePoint now() { return base::parse_rfc3339("2026-03-01T08:15:30.25Z").value(); }
  // Relative to root_, as get, put and has expect.
  std::string state(const std::string& job) { return ".mirevak/runs/supplement_tasks/" + job + ".json"; }
  base::FakeClock clock{now()};
};

TEST_F(SupplementRuns, RegistrationWritesANewTaskOnceAndGuardsItsOutput) {
  auto file = register_supplement_task(root_, request("a", "补镜头/a.mp4"), "runner-1", now());
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(*file, root_ / state("a"));
  const Json written = get_json(state("a"));
  // Every field is written from the start, even those that have no value until the task is
  // submitted or completed, and their order is fixed.
  EXPECT_EQ(mirevak::test::keys_of(written), (std::vector<std::string>{"jobId",
                                                                       "workflow",
                                                                       "status",
                                                                       "episode",
                                                                       "group",
                                                                       "sourceShotIds",
                                                                       "sourceShotOrdinals",
                                                                       "prompt",
                                                                       "references",
                                                                       "model",
                                                                       "durationSeconds",
                                                                       "aspectRatio",
                                                                       "outputPath",
                                                                       "metadataPath",
                                                                       "unsupportedVideoReferencesConfirmed",
                                                                       "taskCode",
                                                                       "taskNo",
                                                                       "resultUrl",
                                                                       "error",
                                                                       "failureCode",
                                                                       "createdAt",
                                                                       "updatedAt",
                                                                       "submittedAt",
                                                                       "completedAt",
                                                                       "dismissedAt",
                                                                       "runnerInstanceId",
                                                                       "heartbeatAt"}));
  EXPECT_EQ(written["status"], "submitting");
  EXPECT_EQ(written["runnerInstanceId"], "runner-1");
  EXPECT_EQ(written["createdAt"], written["updatedAt"]);
  EXPECT_EQ(written["heartbeatAt"], written["createdAt"]);
  // Looked up in the text because a JSON comparison would treat 5 and 5.0 as equal.
  EXPECT_NE(get(state("a")).find("\"durationSeconds\": 5.0"), std::string::npos);

  // The output is new but the job id is not, and the id alone is enough to refuse.
  auto again = register_supplement_task(root_, request("a", "补镜头/other.mp4"), "r", now());
  EXPECT_EQ(again.error().display(), "该补镜头任务已经登记，请勿重复提交");
  // A different job is refused as long as the task holding this output is still in progress; "a"
  // is "submitting" here.
  auto same_output = register_supplement_task(root_, request("b", "补镜头/a.mp4"), "r", now());
  EXPECT_EQ(same_output.error().display(), "该补镜头输出已有进行中的任务");
  // Written another way the output is not recognised as the same.
  EXPECT_TRUE(register_supplement_task(root_, request("c", "补镜头\\a.mp4"), "r", now()));

  SupplementTaskRecord failed = read_supplement_task_record(root_, "a").value();
  // A failed task gives its output free again.
  failed.status = "failed";
  ASSERT_TRUE(write_supplement_task_record(root_, "a", failed));
  // This also shows that the refused attempt above left no state file for "b"; otherwise the id
  // would count as registered.
  EXPECT_TRUE(register_supplement_task(root_, request("b", "补镜头/a.mp4"), "r", now()));

  // The existence of the state file decides, not its content, so an unreadable file still blocks
  // the id and is not overwritten.
  put(state("junk"), "not json");
  EXPECT_EQ(register_supplement_task(root_, request("junk", "补镜头/j.mp4"), "r", now()).error().display(),
            "该补镜头任务已经登记，请勿重复提交");
  // Only the task files are in the folder: no temporary file is left.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / ".mirevak/runs/supplement_tasks"))
    names.push_back(entry.path().filename().string());
  // Folder iteration has no defined order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.json", "b.json", "c.json", "junk.json"}));

  EXPECT_TRUE(runner_instance_id().starts_with("runner-" + std::to_string(::getpid()) + "-"));
  // The same address twice means the id is made once and kept for the life of the process.
  EXPECT_EQ(&runner_instance_id(), &runner_instance_id());
}

TEST_F(SupplementRuns, LiveRunsAreCountedPerProjectUntilTheLastEnds) {
  {
    // A run counts as live for as long as its object exists; the end of this block ends those
    // still there.
    ActiveSupplementRun start(root_, "a");
    // Held in an optional so that this run can end before the block does.
    std::optional<ActiveSupplementRun> wait;
    wait.emplace(root_, "a");
    // A folder below root_ is a project of its own, so "b" does not show up in the list for root_.
    ActiveSupplementRun other(root_ / "x", "b");
    // Two runs of the same job are listed as one id.
    EXPECT_EQ(active_supplement_job_ids(root_), std::vector<std::string>{"a"});
    wait.reset();
    // The first run of "a" is still alive, so ending the second must not remove the id.
    EXPECT_EQ(active_supplement_job_ids(root_), std::vector<std::string>{"a"});
  }
  EXPECT_TRUE(active_supplement_job_ids(root_).empty());
  EXPECT_TRUE(active_supplement_job_ids(root_ / "x").empty());
}

TEST_F(SupplementRuns, WrapperOutcomes) {
  struct Case {
    const char* name;
    const char* mode;
    // A task number means the submission went through. A later script failure is then returned as
    // an error and the record stays as it was, instead of being marked failed.
    const char* task_no;  // of the registered task
    const char* script;   // Node source; `state` is the state file's path
    std::string status;   // of the answered record; empty: a failure
    std::string text;     // the failure, or the answered record's error
    // Deleting the state file counts as a change too.
    bool file_changed;
  };
  const std::string no_state = "补镜头任务脚本没有返回有效状态: status=Some(0)\nstdout:\nhello\nstderr:\noops";
  // A record printed on standard output is the answer whatever the exit code, and the state file
  // is not updated from it. Without one, exit code 0 falls back to the state file. On failure the
  // text is the printed JSON's error, trimmed from '  quota ' to 'quota', or else standard error,
  // or else a fixed message. Only a failed "start" without a task number becomes a "failed"
  // record; a failed "wait" is an error.
  const Case cases[] = {
      {"printed record wins over the exit code", "start", "",
       "const r = JSON.parse(fs.readFileSync(state)); r.status = 'success'; console.log(JSON.stringify(r)); "
       "process.exit(3);",
       "success", "", false},
      {"clean exit answers the state file", "start", "",
       "const r = JSON.parse(fs.readFileSync(state)); r.status = 'running'; r.error = 'from file'; "
       "fs.writeFileSync(state, JSON.stringify(r));",
       "running", "from file", true},
      {"clean exit without a state", "wait", "", "fs.unlinkSync(state); console.log('hello'); console.error('oops');",
       "", no_state, true},
      {"failed start before submission", "start", "",
       "console.log(JSON.stringify({error: '  quota '})); "
       "process.exit(1);",
       "failed", "quota", true},
      {"failed start after submission", "start", "T-1",
       "console.log(JSON.stringify({error: 'quota'})); "
       "process.exit(1);",
       "", "quota", false},
      {"failed wait", "wait", "", "console.error('quota'); process.exit(1);", "", "quota", false},
      {"standard error over output", "wait", "", "console.log('out'); console.error(' err '); process.exit(1);", "",
       "err", false},
      {"silent failure", "start", "", "process.exit(1);", "failed", "补镜头任务脚本异常退出，且没有返回错误信息", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Names follow the table order, job0 to job7, and the check after the loop relies on it.
    const std::string job = "job" + std::to_string(n++);
    auto file = register_supplement_task(root_, request(job, "补镜头/" + job + ".mp4"), "r", now());
    ASSERT_TRUE(file) << c.name;
    // Tests the first character, so an empty string leaves the task unsubmitted.
    if (*c.task_no) {
      auto r = read_supplement_task_record(root_, job).value();
      r.taskNo = c.task_no;
      ASSERT_TRUE(write_supplement_task_record(root_, job, r));
    }
    // Read after the task number is stored, so that this write is not mistaken for a change made
    // by the run.
    const std::string before = get(state(job));
    // Node puts its own path and the script's in argv[0] and argv[1]. Then come --project-root,
    // its value, --state-file and its value, which makes the state file argv[5].
    put("scripts/" + job + ".mjs",
        std::string("import fs from 'node:fs';\nconst state = process.argv[5];\n") + c.script + "\n");
    WrapperRun run{root_, root_ / "scripts" / (job + ".mjs"), *file, job, c.mode, "key-1", kNodeProgram};
    auto answer = run_workflow_wrapper(run, clock);
    if (c.status.empty()) {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error().display(), c.text) << c.name;
    } else {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error().display();
      EXPECT_EQ(answer->status, c.status) << c.name;
      EXPECT_EQ(answer->error, c.text) << c.name;
    }
    EXPECT_EQ(!has(state(job)) || get(state(job)) != before, c.file_changed) << c.name;
  }
  // job3 is the fourth case, the failed start before submission. Inserting a case before it means
  // changing this name.
  const auto failed = read_supplement_task_record(root_, "job3").value();
  EXPECT_EQ(failed.failureCode, "submission_failed");
  EXPECT_EQ(failed.completedAt, failed.updatedAt);
  // The time comes from the clock passed to the run, which stands at now(), and is written in
  // local time.
  EXPECT_EQ(failed.completedAt, base::format_rfc3339_local(now()));
}

TEST_F(SupplementRuns, WrapperGetsItsArgumentsKeyAndFolder) {
  auto file = register_supplement_task(root_, request("a", "补镜头/a.mp4"), "r", now()).value();
  // A printed record comes back as the answer, so the script uses its error field to carry what it
  // saw.
  put("scripts/echo.mjs",
      "import fs from 'node:fs';\n"
      "const r = JSON.parse(fs.readFileSync(process.argv[5]));\n"
      "r.error = JSON.stringify({args: process.argv.slice(2), key: process.env.MIREVAK_API_KEY, cwd: "
      "process.cwd()});\n"
      "console.log(JSON.stringify(r));\n");
  WrapperRun run{root_, root_ / "scripts/echo.mjs", file, "a", "wait", "key-1", kNodeProgram};
  auto answer = run_workflow_wrapper(run, clock);
  ASSERT_TRUE(answer) << answer.error().display();
  const Json seen = json::parse(answer->error).value();
  EXPECT_EQ(seen["args"],
            Json::array({"--project-root", root_.string(), "--state-file", file.string(), "--mode", "wait"}));
  EXPECT_EQ(seen["key"], "key-1");
  // Node reports its working folder with links resolved, so this holds only while root_ contains
  // none.
  EXPECT_EQ(seen["cwd"], root_.string());

  // The program cannot be started at all. In "start" mode without a task number this is handled
  // like a script that failed before submission: the call succeeds and the answer is a failed
  // record.
  run.node_program = "/nowhere/node";
  run.mode = "start";
  auto unstarted = run_workflow_wrapper(run, clock);
  ASSERT_TRUE(unstarted) << unstarted.error().display();
  EXPECT_EQ(unstarted->status, "failed");
  EXPECT_TRUE(unstarted->error.starts_with("执行补镜头任务脚本失败: ")) << unstarted->error;
}

}  // namespace
}  // namespace mirevak::workflows
