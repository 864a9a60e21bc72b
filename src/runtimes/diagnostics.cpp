/*
 * Gathers the path and version of each runtime's executable, folds task results into one status
 * and builds report lines. The diagnostics look up the selected executable or folder themselves,
 * while the report probes a folder the caller passes in. A missing runtime or version is carried
 * as an empty optional rather than an error.
 */
#include "runtimes/diagnostics.h"

#include <algorithm>

#include "runtimes/lookup.h"
#include "runtimes/probe.h"

namespace mirevak::runtimes {

std::vector<RuntimeDiagnostic> runtime_diagnostics(const fs::path& tools_dir) {
  std::vector<RuntimeDiagnostic> list;
  for (RuntimeKind kind : kAllRuntimes) {
    RuntimeDiagnostic d{std::string(traits(kind).name), std::nullopt, std::nullopt};
    std::optional<fs::path> executable;
    std::optional<std::string> version;
    if (kind == RuntimeKind::Codex) {
      executable = selected_codex_executable(tools_dir);
      // Run as it stands, without its neighbouring folders on PATH.
      if (executable) version = probe_executable_version(*executable, "--version");
    } else if (auto bin = selected_probed_bin_dir(kind, tools_dir)) {
      // Codex is handled above; of the rest, only Node gets "node".
      executable = bin->dir / (kind == RuntimeKind::Node ? "node" : "ffmpeg");
      version = std::move(bin->version);
    }
    // The version is stored only beside a path; a path without a version means the probe gave
    // none.
    if (executable) {
      d.executablePath = executable->string();
      d.version = std::move(version);
    }
    list.push_back(std::move(d));
  }
  return list;
}

RuntimeStatus build_runtime_status(std::vector<std::optional<std::string>> results,
                                   std::vector<RuntimeDiagnostic> diagnostics) {
  RuntimeStatus status;
  // The earliest error in `results` wins; with none, an empty list included, the status is
  // "ready".
  auto first_error = std::find_if(results.begin(), results.end(), [](const auto& r) { return r.has_value(); });
  if (first_error != results.end()) status.error = **first_error;
  status.status = status.error ? "error" : "ready";
  // Clamped before the narrowing cast: 300 results give 255, where a bare cast would give 44.
  const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(results.size(), 255));
  status.completed = count;
  status.total = count;
  status.diagnostics = std::move(diagnostics);
  return status;
}

void runtime_report(std::vector<std::string>& lines, RuntimeKind kind, std::string_view source,
                    const std::optional<fs::path>& bin_dir) {
  if (!bin_dir) {
    lines.push_back(runtime_report_line(kind, source, std::nullopt));
    return;
  }
  std::optional<std::string> version;
  switch (kind) {
    case RuntimeKind::Ffmpeg: version = probe_ffmpeg_version(*bin_dir); break;
    case RuntimeKind::Codex: version = probe_codex_runtime_version(*bin_dir); break;
    case RuntimeKind::Node: version = probe_node_version(*bin_dir); break;
  }
  lines.push_back(runtime_report_line(kind, source, ProbedDir{*bin_dir, std::move(version)}));
}

// A found folder without a version still gets a line, reading "version unknown" before its path.
std::string runtime_report_line(RuntimeKind kind, std::string_view source, const std::optional<ProbedDir>& found) {
  const std::string head = std::string(traits(kind).name) + " " + std::string(source);
  if (!found) return head + ": not found";
  return head + ": version " + found->version.value_or("unknown") + ", path " + found->dir.string();
}

}  // namespace mirevak::runtimes
