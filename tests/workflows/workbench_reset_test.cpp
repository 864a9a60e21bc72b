/*
 * Tests that resetting the workbench writes the default definition and moves aside what was there.
 * The resets run in sequence on one folder, and each expected backup name depends on the files
 * left by the earlier steps.
 */
#include "workflows/workbench_reset.h"

#include <gtest/gtest.h>

#include "contracts/drama_workbench.h"
#include "workflows/json_documents.h"
#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using test::ProjectDir;

// Time stands still, so every reset gets the same stamp and the backup names must collide.
class FixedClock : public base::Clock {
 public:
  base::TimePoint now() const override { return base::TimePoint(std::chrono::seconds(1700000000)); }
  base::SteadyPoint steady_now() const override { return {}; }
};

TEST_F(ProjectDir, ResetKeepsEachReplacedWorkbenchUnderAFreeName) {
  const FixedClock clock;
  auto first = reset_drama_workbench(root_, clock);
  ASSERT_TRUE(first) << first.error().display();
  // Nothing existed to back up, so backupPath is null, yet the history folder is made.
  EXPECT_EQ(json::dump_compact(to_json(*first)), R"({"workbenchPath":".mirevak/workbench.json","backupPath":null})");
  EXPECT_TRUE(fs::is_directory(root_ / ".mirevak/workbench-history"));
  EXPECT_EQ(get(".mirevak/workbench.json"), document_text(contracts::drama_workbench_definition(false)));

  const std::string stamp = base::format_local(clock.now(), "%Y%m%d-%H%M%S").value();
  const std::string history = ".mirevak/workbench-history/workbench-" + stamp;
  // The old content is kept byte for byte, even when it does not parse.
  put(".mirevak/workbench.json", "not json");
  EXPECT_EQ(reset_drama_workbench(root_, clock)->backupPath, history + ".json");
  EXPECT_EQ(get(history + ".json"), "not json");
  // With the plain name and -2 taken, the next resets get -1 and then -3, and the planted file
  // survives.
  put(history + "-2.json", "taken");
  EXPECT_EQ(reset_drama_workbench(root_, clock)->backupPath, history + "-1.json");
  EXPECT_EQ(reset_drama_workbench(root_, clock)->backupPath, history + "-3.json");
  EXPECT_EQ(get(history + "-2.json"), "taken");

  // The presence of this folder switches the written definition from the false to the true
  // variant.
  fs::create_directories(root_ / "storyboards");
  EXPECT_TRUE(reset_drama_workbench(root_, clock));
  EXPECT_EQ(get(".mirevak/workbench.json"), document_text(contracts::drama_workbench_definition(true)));
}

}  // namespace
}  // namespace mirevak::workflows
