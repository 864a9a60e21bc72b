/*
 * Checks the rules a supplement request must meet before it is accepted, the output folder those
 * rules use, and the removal of video references for models without video. Each validation case
 * changes one valid request and compares the message, so the table also fixes which rule answers
 * first. The path rules need real files, folders and links, which the fixture lays out inside and
 * beside the project before each test.
 */
#include "workflows/supplement_requests.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using records::StartSupplementTaskRequest;

const std::string kOutside = "无效输入: 路径必须位于项目目录内";

class SupplementRequests : public test::ProjectDir {
 protected:
  // The base class goes first because root_ is needed for everything below.
  void SetUp() override {
    ProjectDir::SetUp();
    put("refs/a.png", "png");
    put("refs/dir/.keep", "");
    put("补镜头/taken.mp4", "mp4");
    put("补镜头/meta.json", "{}");
    // A sibling of root_ whose path begins with the same text, so comparing the paths as plain
    // strings would take it for a folder inside the project.
    outside_ = root_.parent_path() / (root_.filename().string() + "-outside");
    fs::create_directories(outside_);
    std::ofstream(outside_ / "secret.png") << "secret";
    // Both links lie inside the project but lead out of it: one is a folder for outputs, the other
    // a file for references. They are refused only if links are resolved.
    fs::create_symlink(outside_, root_ / "补镜头/linked");
    fs::create_symlink(outside_ / "secret.png", root_ / "refs/secret.png");
  }
  void TearDown() override {
    // This folder is not below root_, so it has to be removed separately.
    fs::remove_all(outside_);
    ProjectDir::TearDown();
  }

  // Passes every rule as it stands. The folder 补镜头/EP01 is not created by the fixture, so an
  // output folder need not exist yet.
  static StartSupplementTaskRequest valid() {
    StartSupplementTaskRequest r;
    r.jobId = "job-1";
    r.workflow = "drama";
    r.prompt = "p";
    r.model = "m";
    r.durationSeconds = 5;
    r.aspectRatio = "9:16";
    r.references = {{"image", "a", "refs/a.png"}};
    r.sourceShotIds = {"s1"};
    r.sourceShotOrdinals = {1};
    r.outputPath = "补镜头/EP01/a.mp4";
    r.metadataPath = "补镜头/EP01/a.json";
    return r;
  }

  // Gives an empty string for an accepted request, so that one comparison covers both outcomes.
  std::string check(const StartSupplementTaskRequest& request) {
    auto status = validate_supplement_task_request(root_, request);
    return status ? std::string() : status.error().display();
  }

  fs::path outside_;
};

TEST_F(SupplementRequests, RulesAnswerInTheirOrder) {
  using Change = std::function<void(StartSupplementTaskRequest&)>;
  struct Case {
    const char* name;
    Change change;
    std::string expected;  // empty: accepted
  };
  // The long message answers text without an ASCII colon, such as 9x16 or one with a full-width
  // colon. Once there is a colon, bad parts get the short one: "9: 16" fails on the space and
  // "0:1" on the zero, while "+16:9" and "1.85:1" pass.
  const std::string aspect_long = "项目视频画幅无效，必须类似 9:16 或 16:9";
  const std::string aspect = "项目视频画幅无效";
  // Both ends are included. NaN compares false with everything, so the range check has to be one
  // that NaN does not pass.
  const std::string duration = "补镜头时长必须在 3 到 15 秒之间";
  const std::string location = "补镜头输出必须位于 补镜头 目录并使用 mp4 扩展名";
  const std::string same_name = "补镜头追溯 JSON 必须与视频同名";
  auto ratio = [](const char* text) { return [text](auto& r) { r.aspectRatio = text; }; };
  auto seconds = [](double s) { return [s](auto& r) { r.durationSeconds = s; }; };
  // Backslashes count as slashes, and mp4 or MP4 is accepted; Mp4 passes the location rule but
  // fails the extension rule. A path with ".." is refused even when it would end up inside the
  // folder, as 补镜头/x/../a.mp4 would.
  auto output = [](const char* video, const char* meta) {
    return [video, meta](auto& r) {
      r.outputPath = video;
      r.metadataPath = meta;
    };
  };
  // Replaces the list, so the image from valid() is gone unless the case itself names one.
  auto reference = [](const char* kind, const char* path) {
    return [kind, path](auto& r) { r.references = {{kind, "n", path}}; };
  };
  const Case cases[] = {
      {"valid", [](auto&) {}, ""},
      {"80-character id", [](auto& r) { r.jobId = std::string(80, 'a'); }, ""},
      {"81-character id before an empty prompt",
       [](auto& r) {
         // Two rules are broken at once; the id message shows that the id is checked before the
         // prompt.
         r.jobId = std::string(81, 'a');
         r.prompt = "";
       },
       "补镜头 jobId 无效"},
      {"id with a dot", [](auto& r) { r.jobId = "a.b"; }, "补镜头 jobId 无效"},
      {"workflow case", [](auto& r) { r.workflow = "Drama"; }, "补镜头 workflow 只支持 drama 或 redraw"},
      {"workflow padded", [](auto& r) { r.workflow = " redraw"; }, "补镜头 workflow 只支持 drama 或 redraw"},
      {"blank prompt", [](auto& r) { r.prompt = " \n"; }, "补镜头提示词不能为空"},
      {"blank model", [](auto& r) { r.model = " "; }, "补镜头模型不能为空"},
      {"3 s", seconds(3), ""},
      {"15 s", seconds(15), ""},
      {"2.99 s", seconds(2.99), duration},
      {"15.01 s", seconds(15.01), duration},
      {"NaN s", seconds(std::nan("")), duration},
      {"1.85:1", ratio("1.85:1"), ""},
      {"+16:9", ratio("+16:9"), ""},
      {"9x16", ratio("9x16"), aspect_long},
      {"full-width colon", ratio("9：16"), aspect_long},
      {"space", ratio("9: 16"), aspect},
      {"zero", ratio("0:1"), aspect},
      {"negative", ratio("-9:16"), aspect},
      {"infinite", ratio("inf:1"), aspect},
      {"three parts", ratio("9:16:1"), aspect},
      {"empty part", ratio("9:"), aspect},
      {"no references", [](auto& r) { r.references.clear(); }, "补镜头至少需要一个参考文件"},
      {"video for a model without video",
       [](auto& r) {
         // Blanks around the model name do not hide it from the rule about video.
         r.model = " minimax-h3-2k ";
         r.references.push_back({"video", "v", "refs/a.png"});
       },
       "minimax-h3-2k 模型不支持视频参考"},
      {"confirmed video with an image",
       [](auto& r) {
         r.model = "minimax-h3-2k";
         // With the confirmation set, the video reference is let through; the image from valid()
         // is still in the list.
         r.unsupportedVideoReferencesConfirmed = true;
         r.references.push_back({"video", "v", "refs/a.png"});
       },
       ""},
      {"audio only",
       [](auto& r) {
         r.model = "minimax-h3-2k";
         r.references = {{"audio", "a", "refs/a.png"}};
       },
       "minimax-h3-2k 补镜头任务使用音频参考时至少需要一张图片参考。"},
      {"other models take video alone",
       [](auto& r) {
         r.references = {{"video", "v", "refs/a.png"}};
       },
       ""},
      {"ids and ordinals differ", [](auto& r) { r.sourceShotOrdinals.clear(); }, "补镜头分镜编号与序号数量不一致"},
      {"backslashes and upper-case extension", output("补镜头\\EP01\\a.MP4", "补镜头/EP01/a.json"), ""},
      {"mixed-case extension", output("补镜头/EP01/a.Mp4", "补镜头/EP01/a.json"), "补镜头输出扩展名无效"},
      {"other stem", output("补镜头/EP01/a.mp4", "补镜头/EP01/b.json"), same_name},
      {"named like the folder", output("补镜头.mp4", "补镜头.json"), location},
      {"not mp4", output("补镜头/a.mov", "补镜头/a.json"), location},
      {"absolute output", output("/补镜头/a.mp4", "补镜头/a.json"), "补镜头输出路径必须是项目相对路径"},
      {"output leaves the project", output("补镜头/../../a.mp4", "补镜头/../../a.json"), kOutside},
      {"output exists", output("补镜头/taken.mp4", "补镜头/taken.json"), "补镜头输出已存在：补镜头/taken.mp4"},
      {"dot-dot inside the folder", output("补镜头/x/../a.mp4", "补镜头/x/../a.json"), kOutside},
      {"metadata exists", output("补镜头/meta.mp4", "补镜头/meta.json"), "补镜头输出已存在：补镜头/meta.json"},
      {"output through a linked folder", output("补镜头/linked/a.mp4", "补镜头/linked/a.json"), kOutside},
      {"reference kind case", reference("Image", "refs/a.png"), "不支持的补镜头参考类型：Image"},
      {"reference folder", reference("image", "refs/dir"), "补镜头参考文件不存在：refs/dir"},
      {"reference missing", reference("image", "refs/none.png"), "补镜头参考文件不存在：refs/none.png"},
      {"absolute reference", reference("image", "/etc/passwd"), "补镜头参考文件必须是项目相对路径"},
      {"reference leaves the project", reference("image", "../a.png"), kOutside},
      {"reference linked outside", reference("image", "refs/secret.png"), kOutside},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh request, so changes do not add up.
    StartSupplementTaskRequest request = valid();
    c.change(request);
    EXPECT_EQ(check(request), c.expected) << c.name;
  }
}

TEST_F(SupplementRequests, OutputFolderComesFromTheManifestWhenItStaysInside) {
  EXPECT_EQ(supplement_output_directory(root_), "补镜头");
  struct Case {
    const char* manifest;
    const char* folder;
  };
  // Blanks and outer slashes are stripped, so " /补镜头库/ " becomes 补镜头库, while " / " becomes empty
  // and gives the default. A path that leaves the project, a value that is not a string and an
  // unreadable manifest end there too.
  const Case cases[] = {
      {R"({"paths": {"supplements": " /补镜头库/ "}})", "补镜头库"},
      {R"({"paths": {"supplements": "a\\b"}})", "a/b"},
      {R"({"paths": {"supplements": "../x"}})", "补镜头"},
      {R"({"paths": {"supplements": " / "}})", "补镜头"},
      {R"({"paths": {"supplements": 3}})", "补镜头"},
      {R"({"paths": "x"})", "补镜头"},
      {"not json", "补镜头"},
  };
  for (const Case& c : cases) {
    put(".mirevak/project_manifest.json", c.manifest);
    EXPECT_EQ(supplement_output_directory(root_), c.folder) << c.manifest;
  }
  put(".mirevak/project_manifest.json", R"({"paths": {"supplements": "补镜头库"}})");
  // Validation reads the folder from the same manifest, so the request that was valid under the
  // default is now in the wrong place.
  EXPECT_EQ(check(valid()), "补镜头输出必须位于 补镜头库 目录并使用 mp4 扩展名");
}

TEST(SupplementVideoReferences, DroppedOnlyForModelsWithoutVideo) {
  StartSupplementTaskRequest request;
  request.model = " minimax-h3-1k";
  // The third kind differs only in case. It is kept because just the exact "video" is dropped.
  request.references = {{"video", "v", "a"}, {"image", "i", "b"}, {"Video", "V", "c"}};
  auto kept = drop_unsupported_video_references(request).references;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].path, "b");
  EXPECT_EQ(kept[1].path, "c");
  request.model = "other";
  // Finding all three again shows that the first call left the request itself unchanged.
  EXPECT_EQ(drop_unsupported_video_references(request).references.size(), 3u);
}

}  // namespace
}  // namespace mirevak::workflows
