// The image cache and the pictures it converts stay inside the project: when
// the hidden folder links out of it, the converted copy is refused; while a
// folder on the way (or the picture's name, or the cache's folder) is
// exchanged with a link to an outside folder, no outside picture is ever
// read, converted or handed over, and nothing is written outside.

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "agent/attachments.h"
#include "agent/test_pictures.h"
#include "app/temp_home.h"
#include "support/name_exchanger.h"

namespace mirevak::agent {
namespace {

namespace fs = std::filesystem;

using ::mirevak::test::size_of;
using ::mirevak::test::write_image;

std::set<std::string> entries_below(const fs::path& folder) {
  std::set<std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) seen.insert(entry.path().string());
  return seen;
}

TEST(ImageCache, ConvertedCopyStaysInsideTheProject) {
  app::testing::TempDir tmp;
  const fs::path project = tmp / "project";
  const fs::path outside = tmp / "outside";
  fs::create_directories(project);
  fs::create_directories(outside);
  // Wider than the model takes: always converted into the cache.
  write_image(project / "wide.png", 1600, 4);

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

struct RaceCase {
  const char* family;
  const char* swapped;  // below the project, exchanged with a link to `outside` (or its picture)
  const char* attached;
  bool link_to_picture;
  int rounds;
};

class ImageCacheRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(ImageCacheRace, NoOutsidePictureIsHandedOver) {
  const RaceCase& c = GetParam();
  app::testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  const fs::path project = root / "project";
  const fs::path outside = root / "outside";
  // Inside and outside pictures told apart by their shape; GIF is always converted.
  const std::pair<int, int> inside_size{40, 30};
  // Many names: libvips keeps what it loaded by name, which would hide a
  // read that went outside behind an earlier inside one.
  constexpr int kNames = 150;
  for (int i = 0; i < kNames; ++i) {
    write_image(project / ("sub/pic" + std::to_string(i) + ".gif"), 40, 30);
    write_image(outside / ("pic" + std::to_string(i) + ".gif"), 30, 40);
  }
  write_image(project / "sub/pic.gif", 40, 30);
  write_image(project / "sub/small.png", 40, 30);
  write_image(outside / "pic.gif", 30, 40);
  write_image(outside / "small.png", 2000, 40);  // over the limits: converted, were it read
  write_image(outside / "codex-images/keep.png", 30, 40);
  fs::create_directories(project / ".mirevak/tmp/codex-images");
  const fs::path swapped = project / c.swapped;
  fs::create_symlink(c.link_to_picture ? outside / "pic.gif" : outside, swapped.string() + ".link");
  const auto before = entries_below(outside);

  int handed = 0;
  {
    ::mirevak::testing::NameExchanger exchanger(swapped);
    for (int round = 0; round < c.rounds; ++round) {
      std::string attached = c.attached;
      if (const auto at = attached.find('*'); at != std::string::npos)
        attached.replace(at, 1, std::to_string(round % kNames));
      auto items = cache_image_attachment(project, {{.name = "pic", .path = attached}});
      if (!items) continue;
      ASSERT_EQ(items->size(), 1u);
      const fs::path path = (*items)[0]["path"].get<std::string>();
      ASSERT_TRUE(path.string().starts_with(project.string() + "/")) << path;
      ASSERT_EQ(path.string().find(".link"), std::string::npos) << path;
      if (path.parent_path() == project / "sub") {
        EXPECT_EQ(path, project / "sub/small.png");
      } else if (std::string(c.swapped) != ".mirevak/tmp") {
        ASSERT_EQ(path.parent_path(), project / ".mirevak/tmp/codex-images");
        ASSERT_EQ(size_of(path), inside_size) << "round " << round;
      }
      ++handed;
    }
    EXPECT_GT(exchanger.exchanges(), 0);
  }
  EXPECT_GT(handed, 0);
  EXPECT_EQ(entries_below(outside), before);
}

INSTANTIATE_TEST_SUITE_P(Families, ImageCacheRace,
                         ::testing::Values(RaceCase{"picture_folder_converted", "sub", "sub/pic*.gif", false, 2000},
                                           RaceCase{"picture_folder_as_it_is", "sub", "sub/small.png", false, 2000},
                                           RaceCase{"picture_name", "sub/pic.gif", "sub/pic.gif", true, 2000},
                                           RaceCase{"cache_folder", ".mirevak/tmp", "sub/pic*.gif", false, 1000}),
                         [](const ::testing::TestParamInfo<RaceCase>& param) {
                           return std::string(param.param.family);
                         });

}  // namespace
}  // namespace mirevak::agent
