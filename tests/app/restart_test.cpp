#include "app/shell/restart.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "app/shell/quitting.h"

namespace mirevak::app {
namespace {

using namespace std::chrono_literals;

// Answers 0 when restart_app marks the application quitting, answers at
// once and restarts exactly once, 100 ms later.
int restart_in_child() {
  base::ManualSleeper sleeper;
  std::promise<void> restarted;
  std::atomic<int> restarts{0};
  bool ok = true;
  {
    base::Runtime runtime;
    ok &= !app_quitting();
    ok &= restart_app(runtime, sleeper, [&] {
      if (restarts.fetch_add(1) == 0) restarted.set_value();
    });
    ok &= app_quitting();
    sleeper.wait_for_sleepers(1);
    ok &= restarts.load() == 0;
    sleeper.advance(99ms);
    ok &= restarts.load() == 0;
    sleeper.advance(1ms);
    restarted.get_future().wait();
    ok &= sleeper.requested() == std::vector<std::chrono::milliseconds>{100ms};
  }
  return ok && restarts.load() == 1 ? 0 : 1;
}

// app_quitting is set for good, so this runs in a child process.
TEST(RestartAppDeathTest, MarksQuittingAnswersAtOnceAndRestartsAfterOneHundredMs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(restart_in_child()), ::testing::ExitedWithCode(0), "");
}

TEST(ProcessArguments, AreTheCommandLineWithoutATrailingEmptyOne) {
  auto args = process_arguments();
  ASSERT_TRUE(args);
  ASSERT_FALSE(args->empty());
  EXPECT_EQ(std::filesystem::path(args->front()).filename(),
            std::filesystem::read_symlink("/proc/self/exe").filename());
  EXPECT_FALSE(args->back().empty());
}

}  // namespace
}  // namespace mirevak::app
