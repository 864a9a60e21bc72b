/*
 * Exercises the commands that change a project's files: saving over an existing file, storing an
 * attachment from base64, and importing a copy from elsewhere on disk, along with the thumbnail
 * and free-name helpers. The fixture lays out a project and a configuration directory side by side
 * in one temporary folder, so anything written outside the project can be seen next to it. Most
 * refusals are checked twice, by the exact message and by the disk afterwards: what was there must
 * be unchanged, and no file or folder may be left behind.
 */
#include "projects/workspace_writing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/base64.h"
#include "base/files_within.h"
#include "base/unique_fd.h"
#include "project_test_support.h"

namespace mirevak::projects {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string kOutside = "无效输入: 路径必须位于项目目录内";

class WorkspaceWriting : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path root = tmp / "p";
  fs::path config = tmp / "config";
  // Both folders exist before each test, and config lies beside root, not in it, so files there
  // count as outside the project.
  void SetUp() override {
    fs::create_directories(root);
    fs::create_directories(config);
  }
};

TEST_F(WorkspaceWriting, GuardedGroupingPlans) {
  // Backslashes count as separators, leading "./" parts are skipped, and the case of "ep" and of
  // the extension does not matter.
  for (const char* path : {"视频片段/分组方案/ep01 视频分组方案.json", "视频片段\\分组方案\\EP12 视频分组方案.json",
                           "././视频片段/分组方案/ep1 视频分组方案.JSON"})
    EXPECT_TRUE(is_guarded_grouping_plan(path)) << path;
  // The name needs digits after "ep", then a space: no digits, a letter after them, or an
  // underscore for the space makes it an ordinary file.
  for (const char* path : {"视频片段/分组方案/ep 视频分组方案.json", "视频片段/分组方案/ep1a 视频分组方案.json",
                           "视频片段/分组方案/ep01_视频分组方案.json"})
    EXPECT_FALSE(is_guarded_grouping_plan(path)) << path;
  // The project folder does not exist, yet the guard's refusal is what comes back, so a plan's
  // spelling is judged before the disk gets a say.
  EXPECT_EQ(error_text(write_workspace_file(tmp / "no-project", "视频片段/分组方案/ep01 视频分组方案.json", "x")),
            "无效输入: 视频分组方案必须通过受控保存器保存");
  // The English layout has its own pattern, with "video-" in the name being optional.
  for (const char* path : {"video-clips/grouping-plans/EP01-video-grouping-plan.json",
                           "video-clips/grouping-plans/ep2-grouping-plan.json"})
    EXPECT_TRUE(is_guarded_grouping_plan(path)) << path;
  // The folder alone does not make a file guarded; another name in it can be written freely.
  EXPECT_FALSE(is_guarded_grouping_plan("video-clips/grouping-plans/ep2-video-prompts.json"));
}

// The guard judges where the write lands: any spelling of the plan's path,
// a link to the plan, and a plan made by the attachment command are refused.
TEST_F(WorkspaceWriting, GroupingPlanGuardSeesTheResolvedPath) {
  const std::string plan = "视频片段/分组方案/ep01 视频分组方案.json";
  write_file(root / plan, "plan");
  // Two links, one to the plan itself and one to a folder above it, so neither the last part of a
  // path nor its beginning can be judged by spelling alone.
  fs::create_symlink(root / plan, root / "notes.json");
  fs::create_symlink(root / "视频片段", root / "clips");
  const std::string refused = "无效输入: 视频分组方案必须通过受控保存器保存";
  for (const std::string& path :
       std::vector<std::string>{"/" + plan, " " + plan, "视频片段//分组方案/ep01 视频分组方案.json",
                                "视频片段/./分组方案/ep01 视频分组方案.json", std::string("notes.json"),
                                "clips/分组方案/ep01 视频分组方案.json"})
    EXPECT_EQ(error_text(write_workspace_file(root, path, "x")), refused) << path;
  // Folder and name arrive separately and only together spell a plan. This one, with EP in
  // capitals, does not exist yet, so new plans are refused as well as existing ones.
  EXPECT_EQ(
      error_text(write_workspace_file_base64(root, "EP01 视频分组方案.json", "YQ==", std::string("视频片段/分组方案"))),
      refused);
  // The import takes its name from the source file, so here the guarded name comes from outside
  // the project and the folder through a link.
  write_file(tmp / "in/ep02 视频分组方案.json", "x");
  EXPECT_EQ(error_text(copy_file_into_workspace(root, (tmp / "in/ep02 视频分组方案.json").string(),
                                                std::string("clips/分组方案"), config)),
            refused);
  EXPECT_EQ(read_all(root / plan), "plan");
  EXPECT_FALSE(fs::exists(root / "视频片段/分组方案/ep02 视频分组方案.json"));
}

// A copy from the configuration directory, also through a link, would hand
// the login state to the page.
TEST_F(WorkspaceWriting, ImportRefusesFilesOfTheConfigurationDirectory) {
  write_file(config / "mirevak_auth.json", "{\"token\":\"t\"}");
  fs::create_symlink(config / "mirevak_auth.json", tmp / "innocent.json");
  // The link's own path lies outside the configuration directory; only its resolved target gives
  // it away.
  for (const fs::path& source : {config / "mirevak_auth.json", tmp / "innocent.json"})
    EXPECT_EQ(error_text(copy_file_into_workspace(root, source.string(), std::nullopt, config)),
              "无效输入: 不能导入配置目录中的文件")
        << source;
  EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(WorkspaceWriting, WriteReplacesAnExistingFileOnly) {
  // Permissions other than the usual defaults, so that the check of the mode below can tell
  // whether the save carried them over to the new content.
  write_file(root / "notes.md", "old");
  ::chmod((root / "notes.md").c_str(), 0640);
  const auto preview = must(write_workspace_file(root, "notes.md", "new\r\ntext"));
  EXPECT_EQ(preview.content, "new\r\ntext");
  EXPECT_TRUE(preview.editable);
  EXPECT_EQ(read_all(root / "notes.md"), "new\r\ntext");
  struct stat st {};
  ::stat((root / "notes.md").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Saving never creates a file: a missing one is an IO error and stays missing.
  EXPECT_TRUE(error_text(write_workspace_file(root, "missing.md", "x")).starts_with("IO 错误: "));
  EXPECT_FALSE(fs::exists(root / "missing.md"));
  // The extension is recognised in capitals too. The refusal must come before any write, since
  // plain text saved here would destroy the document.
  write_file(root / "报告.DOCX", "zip");
  EXPECT_EQ(error_text(write_workspace_file(root, "报告.DOCX", "x")),
            "无效输入: DOCX 预览不可直接保存，请用系统应用编辑");
  EXPECT_EQ(read_all(root / "报告.DOCX"), "zip");
  // Written, though too large to preview: answered as written, with
  // nothing to edit.
  const auto large = must(write_workspace_file(root, "notes.md", std::string(std::size_t{300} * 1024, 'a')));
  // The write itself is not held to the viewer's limit; only the preview in the answer is cut down
  // to path and size.
  EXPECT_EQ(fs::file_size(root / "notes.md"), 300u * 1024);
  EXPECT_EQ(large.path, "notes.md");
  EXPECT_EQ(large.size, 300u * 1024);
  EXPECT_FALSE(large.editable);
  EXPECT_EQ(large.content, "");
  EXPECT_FALSE(large.version);
  // A project document is answered whole, to be edited again.
  const auto document = must(write_workspace_file(root, "notes.md", std::string(std::size_t{300} * 1024, 'b'),
                                                  std::nullopt, TextLimit::Document));
  // The limit passed to the save also governs the preview it answers with, so the same size now
  // comes back with its content.
  EXPECT_EQ(document.content.size(), 300u * 1024);
  EXPECT_TRUE(document.editable);
  EXPECT_TRUE(document.version);
}

// A file where a folder of the path belongs: the refusal names that folder
// inside the project, whichever command met it; where it stands in place of
// the folder a file is stored into, the target is not a folder. An import
// makes its folder first, and fails as making that folder does.
TEST_F(WorkspaceWriting, AFileWhereAFolderBelongsIsNamed) {
  write_file(root / "目标资产", "a file");
  write_file(root / "剧本/角色", "a file");
  write_file(tmp / "source.txt", "source");
  const std::string blocked = "无效输入: 文件夹的位置已被同名文件占用: ";
  const std::string not_folder = "无效输入: 目标路径不是目录: ";
  // The file named is the first one standing in the way, not the full path that was asked for.
  EXPECT_EQ(error_text(write_workspace_file(root, "目标资产/角色/a.md", "x")), blocked + "目标资产");
  EXPECT_EQ(error_text(write_workspace_file(root, "剧本/角色/a.md", "x", std::string("v1"))), blocked + "剧本/角色");
  // For each target folder: the part the attachment command names as the obstacle, and the system
  // error the import reports.
  struct Case {
    const char* target;
    const char* named;
    const char* making_failed;
  };
  // In the first case the target itself is a file, so creating it fails with "File exists"; in the
  // second its parent is one, which gives "Not a directory".
  for (const auto& [target, named, making_failed] :
       {Case{"剧本/角色", "剧本/角色", "File exists (os error 17)"},
        Case{"目标资产/角色", "目标资产", "Not a directory (os error 20)"}}) {
    EXPECT_EQ(error_text(write_workspace_file_base64(root, "b.txt", "YQ==", std::string(target), true)),
              not_folder + named);
    // The import reports the absolute path. The project's root is resolved first, so the expected
    // text does the same in case the temporary folder is reached through a link.
    EXPECT_EQ(error_text(copy_file_into_workspace(root, (tmp / "source.txt").string(), std::string(target), {})),
              "IO 错误: " + (fs::canonical(root) / target).string() + ": " + making_failed);
  }
  EXPECT_EQ(read_all(root / "剧本/角色"), "a file");
}

TEST_F(WorkspaceWriting, WriteThroughALinkOutOfTheProjectTouchesNothing) {
  write_file(tmp / "outside.txt", "keep");
  // A link and a ".." lead to the same outside file; the save refuses both with the same message.
  fs::create_symlink(tmp / "outside.txt", root / "link.txt");
  EXPECT_EQ(error_text(write_workspace_file(root, "link.txt", "x")), kOutside);
  EXPECT_EQ(error_text(write_workspace_file(root, "../outside.txt", "x")), kOutside);
  EXPECT_EQ(read_all(tmp / "outside.txt"), "keep");
}

TEST_F(WorkspaceWriting, CreateFromBase64) {
  // Blanks around the name are trimmed before the file is made, and the entry carries the trimmed
  // name.
  auto entry = must(write_workspace_file_base64(root, "  a.txt  ", "YQ==", std::nullopt));
  EXPECT_EQ(entry.name, "a.txt");
  EXPECT_EQ(entry.path, "a.txt");
  EXPECT_EQ(entry.size, 1u);
  EXPECT_EQ(read_all(root / "a.txt"), "a");
  // Empty content is valid and makes an empty file.
  EXPECT_EQ(must(write_workspace_file_base64(root, "empty.txt", "", std::nullopt)).size, 0u);

  // Anything that could be a path on any platform is refused, including backslashes and "C:a.png",
  // which has a drive but no separator.
  for (const char* name : {"../a.png", "/a.png", "C:a.png", "./a.png", "a/b.png", "C:\\x.png"})
    EXPECT_EQ(error_text(write_workspace_file_base64(root, name, "YQ==", std::nullopt)), "无效输入: 文件名不能包含路径")
        << name;
  EXPECT_EQ(error_text(write_workspace_file_base64(root, "   ", "YQ==", std::nullopt)), "无效输入: 文件名不能为空");
  // Decoding is strict: no missing padding, no newline, no data URL prefix. "YR==" fails because R
  // is 010001 and the last four bits, which carry no data, must be zero; Q in "YQ==" is 010000.
  for (const char* bad : {"YQ", "YQ==\n", "data:text/plain;base64,YQ==", "YR=="})
    EXPECT_EQ(error_text(write_workspace_file_base64(root, "b.txt", bad, std::nullopt)),
              "无效输入: 附件内容不是有效的 base64")
        << bad;
  EXPECT_FALSE(fs::exists(root / "b.txt"));
  // a.txt was stored at the start of this test, so the target exists but is a file.
  EXPECT_EQ(error_text(write_workspace_file_base64(root, "b.txt", "YQ==", std::string("a.txt"))),
            "无效输入: 目标路径不是目录: a.txt");
  EXPECT_EQ(error_text(write_workspace_file_base64(root, "b.txt", "YQ==", std::string("../"))), kOutside);
}

// A new file in folders that do not exist yet gets them, inside the project
// only: a link on the way that leads out makes nothing there.
TEST_F(WorkspaceWriting, CreateMakesMissingFoldersInsideTheProjectOnly) {
  const auto entry = must(write_workspace_file_base64(root, "林.txt", "YQ==", std::string("目标资产/角色"), true));
  EXPECT_EQ(entry.path, "目标资产/角色/林.txt");
  EXPECT_EQ(read_all(root / "目标资产/角色/林.txt"), "a");
  // With the last argument true, a name already taken is answered with file_exists_error, a value
  // callers can compare against. Without it, as in the link test below, what stands at the name is
  // replaced.
  const auto again = write_workspace_file_base64(root, "林.txt", "Yg==", std::string("目标资产/角色"), true);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), base::file_exists_error());
  fs::create_directories(tmp / "outside");
  fs::create_symlink(tmp / "outside", root / "linked");
  // Two missing folders behind the link: neither may be made before the link is found to lead
  // outside.
  EXPECT_EQ(error_text(write_workspace_file_base64(root, "x.txt", "YQ==", std::string("linked/new/deeper"))), kOutside);
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
  // The content is decoded before any folder is made, so a bad attachment leaves no empty folders
  // behind.
  EXPECT_EQ(error_text(write_workspace_file_base64(root, "x.txt", "Y", std::string("never/made"))),
            "无效输入: 附件内容不是有效的 base64");
  EXPECT_FALSE(fs::exists(root / "never"));
}

TEST_F(WorkspaceWriting, CreateReplacesALinkInsteadOfWritingThroughIt) {
  write_file(tmp / "outside.png", "keep");
  fs::create_symlink(tmp / "outside.png", root / "shot.png");
  // The eight signature bytes alone are enough for the entry to get a PNG thumbnail.
  const std::string png = "\x89PNG\r\n\x1A\n";
  auto entry = must(write_workspace_file_base64(root, "shot.png", base::encode_base64(png), std::nullopt));
  EXPECT_EQ(read_all(tmp / "outside.png"), "keep");
  // The link gave way to a regular file of its own, which is why the outside file kept its
  // content.
  EXPECT_FALSE(fs::is_symlink(root / "shot.png"));
  EXPECT_EQ(entry.thumbnailDataUrl, "data:image/png;base64," + base::encode_base64(png));
  // The SVG is stored like any other file but gets no thumbnail.
  EXPECT_FALSE(must(write_workspace_file_base64(root, "v.svg", "PHN2Zy8+", std::nullopt)).thumbnailDataUrl);
}

TEST_F(WorkspaceWriting, ImportUsesFreeNamesAndNeverCopiesTwice) {
  // Three files of one name with different bytes, so each new import collides with all the earlier
  // ones.
  write_file(tmp / "in/photo.png", "one");
  write_file(tmp / "other/photo.png", "two");
  write_file(tmp / "third/photo.png", "three");
  const std::string source = (tmp / "in/photo.png").string();
  EXPECT_EQ(must(copy_file_into_workspace(root, source, std::nullopt, config)).name, "photo.png");
  // The same bytes again: nothing is copied.
  EXPECT_EQ(must(copy_file_into_workspace(root, source, std::nullopt, config)).path, "photo.png");
  // A blank target folder means the project's root. The name is taken by other bytes, so the copy
  // gets the first free number.
  EXPECT_EQ(must(copy_file_into_workspace(root, (tmp / "other/photo.png").string(), std::string("  "), config)).name,
            "photo (1).png");
  EXPECT_EQ(must(copy_file_into_workspace(root, (tmp / "third/photo.png").string(), std::nullopt, config)).path,
            "photo (2).png");
  EXPECT_EQ(read_all(root / "photo (2).png"), "three");
  // A project file imported into its own folder is answered as it is.
  EXPECT_EQ(must(copy_file_into_workspace(root, (root / "photo (1).png").string(), std::nullopt, config)).path,
            "photo (1).png");

  // An import makes the missing folders of its target, here two levels of them.
  const auto nested = must(copy_file_into_workspace(root, source, std::string("新建/子目录"), config));
  EXPECT_EQ(nested.path, "新建/子目录/photo.png");
  EXPECT_EQ(error_text(copy_file_into_workspace(root, (tmp / "in").string(), std::nullopt, config)),
            "无效输入: 只能导入文件");
  EXPECT_EQ(error_text(copy_file_into_workspace(root, "/no/such", std::nullopt, config)),
            "IO 错误: /no/such: No such file or directory (os error 2)");
  // The target is photo.png, by now a file, so making it as a folder fails.
  EXPECT_EQ(error_text(copy_file_into_workspace(root, source, std::string("photo.png"), config)),
            "IO 错误: " + (fs::canonical(root) / "photo.png").string() + ": File exists (os error 17)");
}

TEST_F(WorkspaceWriting, ImportNeverCreatesFoldersOrFilesOutsideTheProject) {
  fs::create_directories(tmp / "outside");
  fs::create_symlink(tmp / "outside", root / "linked");
  write_file(tmp / "in/a.txt", "a");
  EXPECT_EQ(error_text(copy_file_into_workspace(root, (tmp / "in/a.txt").string(), std::string("linked/new"), config)),
            kOutside);
  EXPECT_FALSE(fs::exists(tmp / "outside/new"));
  // A dangling link holds its name: the copy goes to a free name beside it.
  fs::create_symlink(tmp / "outside/planted.txt", root / "a.txt");
  // An existence test that follows links would call this name free, and writing to it would then
  // create planted.txt outside the project.
  EXPECT_EQ(must(copy_file_into_workspace(root, (tmp / "in/a.txt").string(), std::nullopt, config)).name, "a (1).txt");
  EXPECT_FALSE(fs::exists(tmp / "outside/planted.txt"));
}

// The thumbnail reads what stands at the name when it reads, which may no
// longer be what was written: a FIFO never holds the request up, a file
// grown past the limit is never read whole, a link is never followed.
TEST_F(WorkspaceWriting, ThumbnailReadsOnlyASmallRegularFileAtItsName) {
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
  write_file(root / "small.png", png);
  write_file(tmp / "outside.png", png + "OUTSIDE");
  // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a blocking
  // open would hang this test.
  ASSERT_EQ(::mkfifo((root / "fifo.png").c_str(), 0600), 0);
  write_file(root / "huge.png", "");
  // A size of 64 MiB on disk, while the info passed below still claims a few bytes: the limit has
  // to be applied to the file actually opened.
  fs::resize_file(root / "huge.png", std::uint64_t{64} << 20);
  fs::create_symlink(tmp / "outside.png", root / "link.png");
  base::UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(folder.get(), 0);
  // The size the writer saw: small, whatever stands there now.
  FileInfo info;
  // The same small size is passed for every case, so only what stands at the name can make the
  // results differ.
  info.size = png.size();
  struct Case {
    const char* name;
    std::optional<std::string> url;
  };
  for (const Case& c :
       {Case{"small.png", "data:image/png;base64," + base::encode_base64(png)}, Case{"fifo.png", std::nullopt},
        Case{"huge.png", std::nullopt}, Case{"link.png", std::nullopt}, Case{"missing.png", std::nullopt}})
    EXPECT_EQ(image_thumbnail_data_url(folder.get(), c.name, root / c.name, info), c.url) << c.name;
}

TEST(NumberedName, KeepsTheExtension) {
  // The number goes before the last extension only. A trailing dot is dropped, the leading dot of
  // ".env" does not start an extension, and number 0 leaves the name as it is.
  EXPECT_EQ(numbered_name("README", 1), "README (1)");
  EXPECT_EQ(numbered_name("archive.tar.gz", 1), "archive.tar (1).gz");
  EXPECT_EQ(numbered_name("note.", 1), "note (1)");
  EXPECT_EQ(numbered_name(".env", 1), ".env (1)");
  EXPECT_EQ(numbered_name("free.txt", 0), "free.txt");
}

}  // namespace
}  // namespace mirevak::projects
