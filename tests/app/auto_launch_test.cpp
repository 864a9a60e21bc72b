/*
 * Checks the desktop entry that starts the program at login. The quoting of its Exec line is
 * tested against fixed text and then by a round trip through a small parser written here, which
 * undoes the layers in the order a desktop environment does. The switch itself is tested on real
 * files, with HOME and XDG_CONFIG_HOME pointed into a temporary folder before each test, so the
 * user's own autostart folder is not touched.
 */
#include "app/configuration/auto_launch.h"

#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/temp_home.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads an Exec value back the way desktop environments do: first the
// escapes of a string value, then the quoting rules, then "%%".
std::vector<std::string> parse_exec(std::string_view value) {
  // The first pass undoes the string escapes over the whole value, before any quotes are looked
  // at. Four backslashes in the file become two here, and the quoting pass below makes them one.
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case '\\': text += '\\'; break;
      default: ADD_FAILURE() << "unknown string escape in " << value;
    }
  }
  std::vector<std::string> args;
  std::string arg;
  // in_arg is kept apart from the text collected so far, so that an empty pair of quotes counts as
  // an argument, while several spaces in a row add none.
  bool in_arg = false, quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Within quotes a backslash may only stand before a quote, backtick, dollar sign or another
      // backslash; anywhere else it is reported as a failure.
      if (c == '\\' && i + 1 < text.size() && std::strchr("\"`$\\", text[i + 1])) {
        arg += text[++i];
      } else if (c == '\\' || c == '`' || c == '$') {
        ADD_FAILURE() << "unescaped reserved character in a quoted argument: " << value;
      } else if (c == '"') {
        quoted = false;
      } else {
        arg += c;
      }
    } else if (c == ' ') {
      if (in_arg) args.push_back(arg);
      arg.clear();
      in_arg = false;
    } else if (c == '"') {
      quoted = in_arg = true;
    } else {
      if (std::strchr("\t\n'\\><~|&;$*?#()`", c)) ADD_FAILURE() << "reserved character outside quotes: " << value;
      arg += c;
      in_arg = true;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quote: " << value;
  if (in_arg) args.push_back(arg);
  // Percent signs come last: "%%" turns into "%", and a single one is a failure because it would
  // begin a field code.
  for (auto& each : args) {
    std::string plain;
    for (std::size_t i = 0; i < each.size(); ++i) {
      if (each[i] == '%') {
        EXPECT_TRUE(i + 1 < each.size() && each[i + 1] == '%') << "field code in " << value;
        ++i;
      }
      plain += each[i];
    }
    each = plain;
  }
  return args;
}

std::string exec_line(const std::string& file_content) {
  // Searching with the newline in front keeps a key that merely ends in "Exec" from matching. The
  // 6 added below is the length of this search text.
  const auto start = file_content.find("\nExec=");
  if (start == std::string::npos) return {};
  const auto begin = start + 6;
  return file_content.substr(begin, file_content.find('\n', begin) - begin);
}

TEST(DesktopExec, QuotesAndEscapesPerTheDesktopEntryRules) {
  EXPECT_EQ(desktop_exec_value({"/usr/bin/mirevak-vorn", "--start-on-boot"}), "/usr/bin/mirevak-vorn --start-on-boot");
  EXPECT_EQ(desktop_exec_value({"/opt/Mirevak Vorn/app", "--start-on-boot"}),
            "\"/opt/Mirevak Vorn/app\" --start-on-boot");
  // A literal backslash in a quoted argument takes four in the file.
  EXPECT_EQ(desktop_exec_value({"/opt/a\\b"}), "\"/opt/a\\\\\\\\b\"");
  // A quote takes two backslashes in the file: the string escapes reduce them to one, which then
  // escapes the quote inside the quoted argument.
  EXPECT_EQ(desktop_exec_value({"/opt/say \"hi\""}), "\"/opt/say \\\\\"hi\\\\\"\"");
  EXPECT_EQ(desktop_exec_value({"/opt/100%"}), "/opt/100%%");
}

TEST(DesktopExec, EveryPathReadsBackUnchanged) {
  // Covers the characters that each layer treats specially, plus line breaks, text outside ASCII
  // and the empty path, which must survive as an argument of its own.
  const std::vector<std::string> paths = {
      "/usr/bin/mirevak-vorn",
      "/opt/Mirevak Vorn/bin/app",
      "/home/u/it's \"quoted\"/app",
      "/tmp/a\\b$c`d/app",
      "/tmp/100%/x %f",
      "/tmp/line\nbreak\ttab\rreturn",
      "/tmp/~(x)|y&z;w<v>*?#",
      "/tmp/终端 应用",
      "",
  };
  for (const auto& path : paths) {
    const std::vector<std::string> argv{path, "--start-on-boot"};
    const std::string value = desktop_exec_value(argv);
    EXPECT_EQ(value.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(parse_exec(value), argv) << value;
  }
}

class AutoLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Neither folder is created here, so switching on has to create the whole path to the entry.
    env_.set("XDG_CONFIG_HOME", (home_ / "config").string());
    env_.set("HOME", (home_ / "home").string());
  }
  fs::path file() const { return home_ / "config" / "autostart" / "MirevakVorn.desktop"; }

  testing::TempDir home_;
  testing::ScopedEnv env_;
};

TEST_F(AutoLaunch, SwitchingOnWritesAnEntryThatStartsThisExecutableOnBoot) {
  EXPECT_EQ(get_auto_launch_status(), false);
  EXPECT_EQ(set_auto_launch(true), true);
  EXPECT_EQ(set_auto_launch(true), true) << "switching on twice is fine";
  EXPECT_EQ(get_auto_launch_status(), true);

  const std::string content = testing::read_text(file());
  EXPECT_THAT(content, StartsWith("[Desktop Entry]\n"));
  EXPECT_THAT(content, HasSubstr("\nType=Application\n"));
  EXPECT_THAT(content, HasSubstr("\nName=MirevakVorn\n"));
  // The link names the running test program, which is the executable the entry has to start.
  EXPECT_THAT(parse_exec(exec_line(content)),
              ElementsAre(fs::read_symlink("/proc/self/exe").string(), "--start-on-boot"));

  EXPECT_EQ(set_auto_launch(false), true);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(get_auto_launch_status(), false);
  EXPECT_EQ(set_auto_launch(false), true) << "switching off twice is fine";
}

TEST_F(AutoLaunch, RelativeXdgConfigHomeIsIgnored) {
  // A relative path is passed over, and the entry goes to .config under HOME.
  env_.set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(set_auto_launch(true), true);
  EXPECT_TRUE(fs::exists(home_ / "home" / ".config" / "autostart" / "MirevakVorn.desktop"));
}

TEST_F(AutoLaunch, FailuresCarryTheirPrefixOnce) {
  // With a plain file in the folder's place, neither writing nor removing the entry can work, so
  // one setup serves both cases.
  testing::write_text(home_ / "config" / "autostart", "a file where the folder should be");
  struct Case {
    bool enabled;
    std::string prefix;
  };
  for (const Case& c : {Case{true, "启用开机自启失败: "}, Case{false, "禁用开机自启失败: "}}) {
    auto answer = set_auto_launch(c.enabled);
    ASSERT_FALSE(answer);
    const std::string text = answer.error().display();
    EXPECT_THAT(text, StartsWith(c.prefix));
    // The text is known to begin with the prefix, so a search from position 1 finds only a second
    // copy.
    EXPECT_EQ(text.find(c.prefix, 1), std::string::npos) << text;
    EXPECT_THAT(text, HasSubstr("autostart")) << "names what failed";
  }
}

}  // namespace
}  // namespace mirevak::app
