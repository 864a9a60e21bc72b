/*
 * Checks that the settings shown to the page carry the folders in effect, while the store keeps
 * only what was really saved.
 */
#include "app/configuration/settings_commands.h"

#include <gtest/gtest.h>

#include "app/diagnostics/logging.h"
#include "app/temp_home.h"
#include "records/record.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using records::AppSettings;

TEST(SettingsCommandsTest, EffectiveSettingsShowFoldersWithoutStoringThem) {
  const testing::TempDir root;
  // Home and data folders are pointed into the temporary root, so the default paths can be
  // predicted.
  testing::ScopedEnv env;
  env.set("APP_TEST_HOME", std::nullopt);
  env.set("HOME", root.path().string());
  env.set("XDG_DATA_HOME", (root / "data").string());
  SettingsStore store(root / "settings.json");

  const AppSettings shown = effective_settings(store);
  const std::string workspace = (root / "MirevakVorn" / "projects").string();
  // The whole text is compared, so the order of members counts, and unset ones such as the member
  // key must be absent rather than null.
  EXPECT_EQ(records::to_compact(shown),
            R"({"showInTray":true,"minimizeToTrayOnClose":true,"launchOnStartup":false,"silentStartup":false,)"
            R"("projects":[],"workspaceDir":")" +
                workspace + R"(","appLogDir":")" + log_dir().string() + R"("})");
  EXPECT_EQ(store.load(), AppSettings{});  // the cache is not changed

  // Saving the shown record back pins the workspace folder; the log folder is dropped.
  ASSERT_TRUE(store.write(shown));
  EXPECT_EQ(store.load().workspaceDir, workspace);
  EXPECT_FALSE(store.load().appLogDir);
}

}  // namespace
}  // namespace mirevak::app
