#include "workflows/canvas_actions.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/checked_join.h"
#include "base/text.h"
#include "projects/project_paths.h"
#include "workflows/skill_scripts.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

AppError message(std::string text) { return AppError::message(std::move(text)); }

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Writes the input file, refusing to reuse or follow anything already at
// the name; false when the name is taken.
Result<bool> write_input_file(const fs::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return fail(message("写入转绘画布动作输入失败: " + system_text(errno)));
  }
  std::size_t done = 0;
  int err = 0;
  while (done < text.size() && err == 0) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(file.c_str());
    return fail(message("写入转绘画布动作输入失败: " + system_text(err)));
  }
  return true;
}

// A fresh input file for this run. Runs of one action within the same
// millisecond get a sequence number, so they never read each other's input.
Result<fs::path> create_input_file(const fs::path& folder, const std::string& action, const Json& payload) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  if (now.count() < 0) return fail(message("second time provided was later than self"));
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  Json input = Json::object();
  input["action"] = action;
  input["payload"] = payload;
  const std::string text = json::dump_pretty(input);
  const std::string stem = std::to_string(millis) + "-" + sanitized_action_name(action);
  static std::atomic<unsigned> sequence{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = attempt == 0 ? stem + ".json" : stem + "-" + std::to_string(++sequence) + ".json";
    const fs::path file = folder / name;
    if (MV_TRY(write_input_file(file, text))) return file;
  }
  return fail(message("写入转绘画布动作输入失败: " + system_text(EEXIST)));
}

}  // namespace

std::string sanitized_action_name(std::string_view action) {
  std::string out;
  for (std::size_t i = 0; i < action.size();) {
    const unsigned char c = static_cast<unsigned char>(action[i]);
    if (c < 0x80) {
      out += std::isalnum(c) || c == '_' ? static_cast<char>(c) : '-';
      ++i;
      continue;
    }
    // One "-" for each non-ASCII character: skip its continuation bytes.
    out += '-';
    ++i;
    while (i < action.size() && (static_cast<unsigned char>(action[i]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

Result<records::RedrawCanvasActionResult> run_canvas_action_script(
    const fs::path& project_root, const fs::path& script, const std::string& action, const Json& payload,
    const fs::path& node_program, const std::vector<std::pair<std::string, std::string>>& extra_env) {
  const fs::path root = MV_TRY(projects::canonicalize_path(project_root));
  auto folder = base::make_folder_within(root, ".mirevak/tmp/redraw-canvas-actions");
  if (!folder) return fail(message("创建转绘画布动作临时目录失败: " + folder.error().display()));
  const fs::path input = MV_TRY(create_input_file(*folder, action, payload));

  auto run = node_script_run(node_program, script,
                             {"--project-root", root.string(), "--action", action, "--input-json", input.string()},
                             root, extra_env);
  auto output = platform::run_to_end(run);
  if (!output) return fail(message("执行转绘画布动作脚本失败: " + output.error().display()));
  std::error_code ec;
  fs::remove(input, ec);

  if (!base::is_valid_utf8(output->out)) return fail(message("转绘画布动作脚本输出不是 UTF-8"));
  const std::string err = trimmed_output(output->err);
  const std::string out = trimmed_output(output->out);
  auto result = records::from_text<records::RedrawCanvasActionResult>(out);
  if (!result) {
    return fail(message("转绘画布动作脚本输出不是有效 JSON: " + result.error().text() + "\nstdout:\n" + out +
                        "\nstderr:\n" + err));
  }
  if (output->exit_code != 0 && result->ok) {
    return fail(
        message("转绘画布动作脚本异常退出但返回 ok=true: status=" + exit_code_text(*output) + " stderr=" + err));
  }
  return std::move(*result);
}

}  // namespace mirevak::workflows
