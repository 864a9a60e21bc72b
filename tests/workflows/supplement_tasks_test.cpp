/*
 * Tests the job id rule, listing, recovery and dismissal of supplement tasks. Apart from the job
 * id test, each test plants JSON records in its own project folder, calls the function on root_,
 * then checks the returned records or reads the files again. The times that decide age and order
 * are fixed text, so results do not depend on the machine's clock.
 */
#include "workflows/supplement_tasks.h"

#include <gtest/gtest.h>

#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using records::SupplementTaskRecord;
using test::ProjectDir;

class SupplementTasks : public ProjectDir {
 protected:
  // One instant fills createdAt, updatedAt and heartbeatAt, so a single argument sets both a
  // record's age and its place in the listing. The file is written directly and job is not
  // validated here.
  void plant(const std::string& job, const std::string& status, const std::string& updated,
             const std::string& task_no = "", const std::string& dismissed = "") {
    SupplementTaskRecord r;
    r.jobId = job;
    r.workflow = "drama";
    r.status = status;
    r.durationSeconds = 5;
    r.outputPath = "补镜头/" + job + ".mp4";
    r.createdAt = r.updatedAt = r.heartbeatAt = updated;
    r.taskNo = task_no;
    r.dismissedAt = dismissed;
    put(".mirevak/runs/supplement_tasks/" + job + ".json", records::to_pretty(r));
  }
  std::vector<std::string> jobs(const std::vector<SupplementTaskRecord>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.jobId);
    return out;
  }
  base::TimePoint at(const char* text) { return base::parse_rfc3339(text).value(); }
};

TEST(SupplementJobIds, OnlyPlainNamesBecomeFileNames) {
  // The longest accepted name has 80 characters; 81 is refused below.
  for (const std::string& id : {std::string("a-B_9"), std::string(80, 'x')})
    EXPECT_TRUE(validate_supplement_job_id(id)) << id;
  // A dot is refused anywhere, which rules out both "../a" and "a.json"; the empty name and
  // non-ASCII letters are refused too.
  for (const std::string& id : {std::string(), std::string(81, 'x'), std::string("a b"), std::string("../a"),
                                std::string("a.json"), std::string("补")}) {
    auto refused = validate_supplement_job_id(id);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().display(), "补镜头 jobId 无效");
  }
}

TEST_F(SupplementTasks, ListingIsNewestFirstByInstantAndLeavesOutDismissedAndBrokenFiles) {
  // Local and UTC offsets mixed: 10:00+08:00 is earlier than 03:00+00:00.
  plant("local", "success", "2026-01-01T10:00:00+08:00");
  plant("utc", "running", "2026-01-01T03:00:00+00:00");
  plant("gone", "failed", "2026-01-02T00:00:00+00:00", "", "2026-01-02T00:00:00+00:00");
  // One unreadable record must not make the whole listing fail.
  put(".mirevak/runs/supplement_tasks/broken.json", "{");
  put(".mirevak/runs/supplement_tasks/other.JSON", "{");
  auto listed = list_supplement_tasks(root_);
  ASSERT_TRUE(listed) << listed.error().display();
  // Compared as text, "10:00" would sort as newer than "03:00" and put local first; as an instant
  // it is 02:00 UTC, an hour older.
  EXPECT_EQ(jobs(*listed), (std::vector<std::string>{"utc", "local"}));
  // The planted 5 comes back as 5.0, so the field stays a floating-point number in the JSON.
  EXPECT_NE(records::to_compact((*listed)[0]).find("\"durationSeconds\":5.0,"), std::string::npos);
  // A project without the task folder gives an empty list, not an error.
  EXPECT_TRUE(list_supplement_tasks(root_ / "nothing-here")->empty());
}

TEST_F(SupplementTasks, RecoveryMarksOnlySilentSubmissionsOfNoLiveRun) {
  const char* now = "2026-01-01T00:10:00Z";
  // Silent for 61 seconds at now, which is long enough to fail; the 30 seconds of "recent" are
  // not.
  plant("stale", "submitting", "2026-01-01T00:08:59+00:00");
  plant("recent", "running", "2026-01-01T00:09:30+00:00");
  // Ten minutes silent, but a task number shows the submission went through, so it is left alone.
  plant("submitted", "running", "2026-01-01T00:00:00+00:00", "T-1");
  // As old as "submitted" and without a task number; only its id in the live set protects it.
  plant("live", "submitting", "2026-01-01T00:00:00+00:00");
  // A heartbeat later than now must not count as silence.
  plant("future", "running", "2026-01-01T01:00:00+00:00");
  plant("done", "success", "2026-01-01T00:00:00+00:00");
  auto recovered = recover_supplement_tasks(root_, {"live"}, at(now));
  ASSERT_TRUE(recovered) << recovered.error().display();
  // The result also holds records that recovery did not change, newest first.
  EXPECT_EQ(recovered->front().jobId, "future");
  // Read back from disk, to show that the change was saved and not just returned.
  const auto stale = read_supplement_task_record(root_, "stale").value();
  EXPECT_EQ(stale.status, "failed");
  EXPECT_EQ(stale.failureCode, "submission_interrupted");
  EXPECT_EQ(stale.updatedAt, "2026-01-01T00:10:00+00:00");
  EXPECT_EQ(stale.completedAt, stale.updatedAt);
  for (const char* untouched : {"recent", "submitted", "live", "future"}) {
    const auto r = read_supplement_task_record(root_, untouched);
    EXPECT_NE(r->status, "failed") << untouched;
  }
}

TEST_F(SupplementTasks, DismissTakesOnlyFinishedTasksOnce) {
  plant("done", "success", "2026-01-01T00:00:00+00:00");
  plant("busy", "running", "2026-01-01T00:00:00+00:00");
  const auto now = at("2026-01-01T00:10:00Z");
  auto dismissed = dismiss_supplement_task(root_, "done", now);
  ASSERT_TRUE(dismissed) << dismissed.error().display();
  EXPECT_FALSE(dismissed->dismissedAt.empty());
  // Kept to show that dismissing again a day later neither moves dismissedAt nor changes the
  // file's content.
  const std::string written = get(".mirevak/runs/supplement_tasks/done.json");
  EXPECT_EQ(dismiss_supplement_task(root_, "done", at("2026-01-02T00:00:00Z"))->dismissedAt, dismissed->dismissedAt);
  EXPECT_EQ(get(".mirevak/runs/supplement_tasks/done.json"), written);
  EXPECT_EQ(list_supplement_tasks(root_)->size(), 1u);

  EXPECT_EQ(dismiss_supplement_task(root_, "busy", now).error().display(), "只能关闭已经完成或失败的补镜头任务");
  // The id is checked before any file is read, so this gives the id error and not a read error.
  EXPECT_EQ(dismiss_supplement_task(root_, "../busy", now).error().display(), "补镜头 jobId 无效");
  EXPECT_EQ(dismiss_supplement_task(root_, "none", now).error().display().rfind("读取补镜头任务失败: ", 0), 0u);
}

}  // namespace
}  // namespace mirevak::workflows
