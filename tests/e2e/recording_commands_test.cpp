// The recording commands on the headless host, which draws no window: a start
// answers that there is no window to record, everything else still answers.

#include <filesystem>

#include <gtest/gtest.h>

#include "app/temp_home.h"
#include "headless_process.h"

namespace mirevak::e2e {
namespace {

TEST(RecordingCommands, WithoutAWindowNothingIsRecordedAndTheFolderStillOpens) {
  app::testing::TempDir home;
  HeadlessProcess process{home.path()};
  const Json nothing = Json{{"isRecording", false}, {"outputPath", nullptr}};

  Reply status = process.request("recording_status");
  ASSERT_TRUE(status.ok) << status.error;
  EXPECT_EQ(status.value, nothing);

  Reply start = process.request("recording_start");
  EXPECT_FALSE(start.ok);
  EXPECT_EQ(start.error, "读取 MirevakVorn 窗口句柄失败：the headless host draws no window on a display");

  Reply stop = process.request("recording_stop");
  ASSERT_TRUE(stop.ok) << stop.error;
  EXPECT_EQ(stop.value, nothing);

  Reply folder = process.request("recording_open_folder");
  ASSERT_TRUE(folder.ok) << folder.error;
  EXPECT_EQ(folder.value, Json(nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "Videos" / "MirevakVorn" / "录屏"));
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
