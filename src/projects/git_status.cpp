/*
 * Runs git once in a project folder and turns its line-based status into a record of branch and
 * changed paths. The runner resolves the folder, looks up git and passes the output of a
 * successful run to the parser, which needs nothing but the text. A missing git or a non-zero exit
 * gives the default record, while a git that cannot be run to its end is an error.
 */
#include "projects/git_status.h"

#include "base/text.h"
#include "platform/child_run.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {

// The two letters are git's index and work tree states. The first test that matches either one
// decides, so "RM" is renamed and "AM" is added, and whatever is left counts as modified.
std::string_view status_word(char x, char y) {
  if (x == '?' && y == '?') return "untracked";
  auto either = [&](char c) { return x == c || y == c; };
  if (either('U')) return "conflict";
  if (either('R')) return "renamed";
  if (either('A')) return "added";
  if (either('D')) return "deleted";
  return "modified";
}

std::string branch_of(std::string_view header) {
  // "main...origin/main [ahead 1]" gives "main"; without the dots find returns npos and the whole
  // header is taken.
  const std::size_t dots = header.find("...");
  std::string_view name = base::trim_unicode(header.substr(0, dots));
  while (name.starts_with("heads/")) name.remove_prefix(6);
  return std::string(name);
}

// Git writes a path with a quote, a backslash or a control character as a
// C string ("a\"b"); the page needs the file's own name to open it.
std::string unquoted_path(std::string_view path) {
  if (path.size() < 2 || path.front() != '"' || path.back() != '"') return std::string(path);
  path = path.substr(1, path.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A backslash with nothing after it is kept, so the read below stays inside the text.
    if (path[i] != '\\' || i + 1 == path.size()) {
      out.push_back(path[i]);
      continue;
    }
    const char next = path[++i];
    if (next >= '0' && next <= '7' && i + 2 < path.size()) {
      // Three octal digits make one byte: \303 is 192 + 0 + 3 = 195. A character of several bytes
      // comes as several escapes, so UTF-8 is checked only once all are joined.
      out.push_back(static_cast<char>(((next - '0') << 6) | ((path[i + 1] - '0') << 3) | (path[i + 2] - '0')));
      i += 2;
      continue;
    }
    switch (next) {
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'v': out.push_back('\v'); break;
      case 'f': out.push_back('\f'); break;
      case 'r': out.push_back('\r'); break;
      default: out.push_back(next); break;
    }
  }
  // Escaped bytes that are not UTF-8 text keep git's form.
  return base::is_valid_utf8(out) ? out : "\"" + std::string(path) + "\"";
}

}  // namespace

Result<WorkspaceGitStatus> parse_git_status(std::string_view output) {
  if (!base::is_valid_utf8(output)) return fail(AppError::invalid_input(std::string(kGitNotUtf8Text)));
  WorkspaceGitStatus status;
  status.isRepo = true;
  std::optional<std::string> branch;
  while (!output.empty()) {
    // npos is the largest size, so min lets a last line without a newline run to the end.
    const std::size_t end = std::min(output.find('\n'), output.size());
    std::string_view line = output.substr(0, end);
    output.remove_prefix(std::min(end + 1, output.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() < 3) continue;
    if (line.starts_with("## ")) {
      branch = branch_of(line.substr(3));
      continue;
    }
    if (line.size() == 3) continue;
    std::string_view path = base::trim_unicode(line.substr(3));
    if (const std::size_t arrow = path.rfind(" -> "); arrow != std::string_view::npos)
      path = base::trim_unicode(path.substr(arrow + 4));
    if (path.empty()) continue;
    status.entries.push_back(WorkspaceGitEntry{unquoted_path(path), std::string(status_word(line[0], line[1]))});
  }
  // The branch stays unset when no header came or its name was blank.
  if (branch && !branch->empty()) status.branch = std::move(branch);
  status.clean = status.entries.empty();
  return status;
}

Result<WorkspaceGitStatus> workspace_git_status(const fs::path& project_dir) {
  const fs::path root = MV_TRY(canonicalize_path(project_dir));
  const auto git = platform::find_program_on_path("git");
  if (!git) return WorkspaceGitStatus{};
  platform::ChildRun run;
  run.program = *git;
  // Names outside ASCII as they are, not as octal escapes.
  run.args = {"-c", "core.fsmonitor=false", "-c",     "core.quotePath=false", "--no-optional-locks",
              "-C", root.string(),          "status", "--porcelain=v1",       "--branch"};
  auto output = platform::run_to_end(run);
  if (!output) return fail(AppError::io(path_text(root), output.error().source));
  if (output->exit_code != 0) return WorkspaceGitStatus{};
  return parse_git_status(output->out);
}

}  // namespace mirevak::projects
