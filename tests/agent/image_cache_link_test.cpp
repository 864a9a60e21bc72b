// The image cache lives in the project's hidden folder: when that folder
// links out of the project, the converted copy is refused rather than
// written to the link's target.

#include <filesystem>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "agent/attachments.h"
#include "app/temp_home.h"

namespace mirevak::agent {
namespace {

namespace fs = std::filesystem;

TEST(ImageCache, ConvertedCopyStaysInsideTheProject) {
  app::testing::TempDir tmp;
  const fs::path project = tmp / "project";
  const fs::path outside = tmp / "outside";
  fs::create_directories(project);
  fs::create_directories(outside);
  // Wider than the model takes: always converted into the cache.
  ASSERT_EQ(VIPS_INIT("image-cache-test"), 0);
  vips::VImage::black(1600, 4).write_to_file((project / "wide.png").c_str());

  const std::vector<CodexChatAttachment> attachments = {{.name = "wide.png", .path = "wide.png"}};
  auto cached = cache_image_attachment(project, attachments);
  ASSERT_TRUE(cached) << cached.error().display();
  EXPECT_TRUE(fs::path((*cached)[0]["path"].get<std::string>())
                  .string()
                  .starts_with(fs::canonical(project / ".mirevak/tmp/codex-images").string()));

  fs::remove_all(project / ".mirevak");
  fs::create_symlink(outside, project / ".mirevak");
  auto refused = cache_image_attachment(project, attachments);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().display().ends_with(": 无效输入: 路径必须位于项目目录内")) << refused.error().display();
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace mirevak::agent
