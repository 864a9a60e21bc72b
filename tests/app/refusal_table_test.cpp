#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/refusal_table.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;

// Every text of the program's own words (anything not ASCII) in the code of
// any subsystem is a refusal from its *refusals.h table, or one of these
// names.
// Folder and file names of the project layouts, which the page shows as
// they are: whole files of them, and names written among refusals.
const std::set<std::string> kNameFiles = {"projects/path_tables.cpp", "projects/project_paths.cpp",
                                          "projects/workspace_listing.cpp"};
const std::set<std::string> kNames = {"转绘视频", "视频片段/分组方案/ep", " 视频分组方案.json", "… (",
                                      // The folders for recordings and supplementary shots, and the
                                      // full-width colon some refusals put before their cause.
                                      "录屏", "补镜头", "："};

// Files whose texts in the program's own words are no refusals, and the
// reason; such a file must hold none: a refusal written among its texts
// belongs in its table too.
const std::string kProjectWords =
    "documents and folder layouts written into projects, in the language the project is kept in";
const std::map<std::string, std::string> kContentFiles = {
    {"store/attachment_manifest.cpp", "log lines of a project's attachment list it could not read"},
    {"store/drawing_artifacts.cpp", "words of an artifact's kind that mark it as a picture"},
    {"store/run_titles.h", "the title of a scheduled run's conversation"},
    {"member/service_words.h", "the member service's words: answers it reads, orders it writes"},
    {"runtimes/swap_log_lines.h", "log lines of a tool's folder being replaced"},
    {"agent/diagnostic_lines.h", "log lines that diagnose turns of several messages"},
    {"agent/developer_instructions.cpp", "the instructions the agent is given, which name words to avoid"},
    {"contracts/drama_manifest.cpp", kProjectWords},
    {"contracts/drama_workbench.cpp", kProjectWords},
    {"contracts/manifest_fragments.cpp", kProjectWords},
    {"contracts/manifest_fragments.h", kProjectWords},
    {"contracts/redraw_visible_folders.cpp", kProjectWords},
    {"workflows/drama_documents.cpp", kProjectWords},
    {"workflows/drama_workspace.cpp", kProjectWords},
    {"workflows/project_context_rules.cpp", "the rules the agent is given for a project's type"},
    {"workflows/project_structure_context.cpp", "the project's structure as the agent is told it"},
    {"workflows/redraw_manifest.cpp", kProjectWords},
    {"workflows/redraw_migration.cpp", kProjectWords},
    {"workflows/redraw_workspace.cpp", kProjectWords},
    {"workflows/workflow_recognition.cpp", "the words by which a project's documents are recognised"},
};
// Labels of the tray's menu and of the question about a page that does not
// answer, which choose their words by the language setting.
const std::set<std::string> kLabelFiles = {"app/windows/tray.cpp", "app/windows/page_close.cpp"};

// Lines for the log, which keeps the program's own words: a text in a
// statement that writes to a logger.
bool is_log_statement(std::string_view statement) {
  for (std::string_view call : {"->trace(", "->debug(", "->info(", "->warn(", "->error(", "->critical("}) {
    if (statement.find(call) != std::string_view::npos) return true;
  }
  return false;
}

// The string literals of C++ source text, comments left out, each with the
// statement it stands in up to it.
struct Literal {
  std::string text;
  std::string statement;
};

std::vector<Literal> literals_of(const std::string& code) {
  std::vector<Literal> found;
  std::size_t statement = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code.compare(i, 2, "//") == 0) {
      i = code.find('\n', i);
      if (i == std::string::npos) break;
    } else if (code.compare(i, 2, "/*") == 0) {
      i = code.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else if (code[i] == ';' || code[i] == '{' || code[i] == '}') {
      statement = i + 1;
    } else if (code[i] == '"' ||
               (code[i] == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(code[i - 1]))))) {
      const char quote = code[i];
      const std::size_t start = i;
      std::string text;
      for (++i; i < code.size() && code[i] != quote; ++i) {
        if (code[i] == '\\') text += code[i++];
        text += code[i];
      }
      if (quote == '"') found.push_back({text, code.substr(statement, start - statement)});
    }
  }
  return found;
}

bool is_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(RefusalTable, EveryRefusalOfTheProgramIsInItsTable) {
  const fs::path src = fs::path(MV_TEST_SOURCE_DIR).parent_path() / "src";
  const std::vector<std::string_view> refusals = refusal_table();
  const auto holds_refusal = [&refusals](const std::string& text) {
    return std::any_of(refusals.begin(), refusals.end(),
                       [&](std::string_view known) { return text.find(known) != std::string::npos; });
  };
  std::string stray;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string name = entry.path().filename().string();
    const std::string relative = entry.path().lexically_relative(src).generic_string();
    if (!entry.is_regular_file() || name.ends_with("refusals.h") || kNameFiles.contains(relative) ||
        kLabelFiles.contains(relative))
      continue;
    if (!name.ends_with(".cpp") && !name.ends_with(".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream code;
    code << in.rdbuf();
    const bool content = kContentFiles.contains(relative);
    for (const Literal& literal : literals_of(code.str())) {
      const bool stray_text =
          content ? holds_refusal(literal.text)
                  : !is_ascii(literal.text) && !kNames.contains(literal.text) && !is_log_statement(literal.statement);
      if (stray_text) stray += relative + ": \"" + literal.text + "\"\n";
    }
  }
  EXPECT_EQ(stray, "") << "Refusals belong in their subsystem's *refusals.h table, which the page shows in the "
                          "user's language.";
}

// A table file's texts are written into its list (MV_REFUSAL_TABLE): a text
// declared beside the list would reach the page in the program's words only.
TEST(RefusalTable, EveryTextOfATableFileIsInTheTable) {
  const fs::path src = fs::path(MV_TEST_SOURCE_DIR).parent_path() / "src";
  const std::vector<std::string_view> refusals = refusal_table();
  std::string left_out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || !entry.path().filename().string().ends_with("refusals.h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream code;
    // Only the table's texts count: the header a table file includes is no refusal.
    for (std::string line; std::getline(in, line);)
      if (!line.starts_with("#include")) code << line << '\n';
    for (const Literal& literal : literals_of(code.str())) {
      if (std::find(refusals.begin(), refusals.end(), literal.text) == refusals.end())
        left_out += entry.path().lexically_relative(src).generic_string() + ": \"" + literal.text + "\"\n";
    }
  }
  EXPECT_EQ(left_out, "") << "Each refusal goes into its table's list as well (and the table into refusal_table).";
}

}  // namespace
}  // namespace mirevak::app
