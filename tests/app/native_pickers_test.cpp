#include "app/windows/native_pickers.h"

#include <gtest/gtest.h>

#include "app/scripted_host.h"
#include "app/windows/display_path.h"
#include "base/async/runtime.h"

namespace mirevak::app {
namespace {

using testing::HostLoop;
using testing::ScriptedHost;
using Types = std::optional<std::vector<std::string>>;

// A single picker's answer, or the error's text in its place.
std::optional<std::string> answer(const Result<std::optional<std::string>>& result) {
  return result ? *result : std::optional<std::string>("error: " + result.error().display());
}

TEST(DialogFilters, CleansTrimsDotsCaseAndRepeats) {
  EXPECT_EQ(dialog_filters(Types({" .PNG", "png", "..Jpg", "", "   "})), (std::vector<std::string>{"png", "jpg"}));
  EXPECT_TRUE(dialog_filters(std::nullopt).empty());
  EXPECT_TRUE(dialog_filters(Types({" ", "..", " . "})).empty());
  // Only ASCII letters are lower-cased.
  EXPECT_EQ(dialog_filters(Types({"ÄBC"})), (std::vector<std::string>{"Äbc"}));
}

TEST(DialogTitle, TrimmedOrNone) {
  EXPECT_EQ(normalize_dialog_text(std::string("  选择项目 ")), "选择项目");
  EXPECT_EQ(normalize_dialog_text(std::string("   ")), std::nullopt);
  EXPECT_EQ(normalize_dialog_text(std::nullopt), std::nullopt);
}

TEST(DisplayPath, VerbatimDrivePathsLoseThePrefixOnlyWhenSafe) {
  const std::string long_tail(261 - 7, 'a');  // "\\?\C:\" is 7 characters
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {R"(\\?\C:\Users\me\project)", R"(C:\Users\me\project)"},
      {R"(\\?\d:\)", R"(d:\)"},
      {R"(\\?\C:\Users\CON.txt)", R"(\\?\C:\Users\CON.txt)"},
      {R"(\\?\C:\con)", R"(\\?\C:\con)"},
      {R"(\\?\C:\x\lpt1.log)", R"(\\?\C:\x\lpt1.log)"},
      {R"(\\?\C:\x\COM1 y)", R"(\\?\C:\x\COM1 y)"},
      {R"(\\?\C:\x\COM10)", R"(C:\x\COM10)"},
      {R"(\\?\C:\dir.\file)", R"(\\?\C:\dir.\file)"},
      {R"(\\?\C:\dir \file)", R"(\\?\C:\dir \file)"},
      {R"(\\?\C:\a\..\b)", R"(\\?\C:\a\..\b)"},
      {R"(\\?\C:\a\.\b)", R"(\\?\C:\a\.\b)"},
      {R"(\\?\C:\a\\b)", R"(\\?\C:\a\\b)"},
      {R"(\\?\C:\a\b\)", R"(\\?\C:\a\b\)"},
      {R"(\\?\C:\a/b)", R"(\\?\C:\a/b)"},
      {R"(\\?\C:\a:b)", R"(\\?\C:\a:b)"},
      {R"(\\?\C:\what?)", R"(\\?\C:\what?)"},
      {"\\\\?\\C:\\tab\there", "\\\\?\\C:\\tab\there"},
      {R"(\\?\UNC\server\share\file)", R"(\\?\UNC\server\share\file)"},
      {R"(\\?\C:\)" + long_tail.substr(1), R"(C:\)" + long_tail.substr(1)},  // 260 in all
      {R"(\\?\C:\)" + long_tail, R"(\\?\C:\)" + long_tail},                  // 261
      {"/home/me/项目", "/home/me/项目"},
      {R"(C:\plain)", R"(C:\plain)"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_path(c.in), c.out) << c.in;
}

TEST(DisplayPath, FileUrlsBecomePathsAndOtherUrlsFail) {
  EXPECT_EQ(display_path("file:///home/me/a%20b/%E9%A1%B9.png"), "/home/me/a b/项.png");
  EXPECT_EQ(display_path("file://localhost/tmp/x"), "/tmp/x");
  EXPECT_EQ(display_path("FILE:///tmp/y?query#frag"), "/tmp/y");
  for (const char* url : {"https://example.com/a.png", "file://server/share/a", "smb://host/a"}) {
    auto path = display_path(url);
    ASSERT_FALSE(path) << url;
    EXPECT_NE(path.error().display().find(url), std::string::npos);
  }
  EXPECT_FALSE(display_path("file:///tmp/%FF"));  // not UTF-8 once decoded
}

// The headless host cancels every dialog.
TEST(NativePickers, CancelledAnswersNullOrAnEmptyList) {
  HostLoop loop;
  base::Runtime runtime;
  auto& host = loop.host();
  EXPECT_EQ(answer(runtime.block_on(pick_native_project_directory(host, std::nullopt))), std::nullopt);
  EXPECT_EQ(answer(runtime.block_on(pick_native_file(host, std::string("t"), Types({"png"})))), std::nullopt);
  auto files = runtime.block_on(pick_native_files(host, std::nullopt, std::nullopt));
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->empty());
}

TEST(NativePickers, ShowTheCleanedDialogOnTheMainThreadAndConvertTheChoice) {
  HostLoop loop;
  ScriptedHost host(loop.host());
  base::Runtime runtime;

  host.answer_folder(R"(\\?\C:\work\demo)");
  EXPECT_EQ(answer(runtime.block_on(pick_native_project_directory(host, std::string("  打开  ")))), R"(C:\work\demo)");
  EXPECT_EQ(host.folder_titles(), std::vector<std::string>{"打开"});

  host.answer_files(std::vector<std::string>{"/tmp/a.png"});
  EXPECT_EQ(answer(runtime.block_on(pick_native_file(host, std::string("   "), Types({".PNG", "jpg"})))), "/tmp/a.png");
  host.answer_files(std::vector<std::string>{"/tmp/b.png", "file:///tmp/c%20d.jpg"});
  EXPECT_EQ(runtime.block_on(pick_native_files(host, std::nullopt, Types({" ", "."}))),
            (std::vector<std::string>{"/tmp/b.png", "/tmp/c d.jpg"}));

  const auto picks = host.file_picks();
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0].title, "");
  EXPECT_FALSE(picks[0].multiple);
  ASSERT_EQ(picks[0].filters.size(), 1u);
  EXPECT_EQ(picks[0].filters[0].name, "Images");
  EXPECT_EQ(picks[0].filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));
  EXPECT_TRUE(picks[1].multiple);
  EXPECT_TRUE(picks[1].filters.empty());
  EXPECT_TRUE(host.all_on_main());
}

TEST(NativePickers, AnyEntryThatIsNotAFilePathFailsTheWholeAnswer) {
  HostLoop loop;
  ScriptedHost host(loop.host());
  base::Runtime runtime;
  host.answer_files(std::vector<std::string>{"/tmp/ok.png", "https://example.com/x.png"});
  auto files = runtime.block_on(pick_native_files(host, std::nullopt, std::nullopt));
  ASSERT_FALSE(files);
  EXPECT_NE(files.error().display().find("https://example.com/x.png"), std::string::npos);
}

}  // namespace
}  // namespace mirevak::app
