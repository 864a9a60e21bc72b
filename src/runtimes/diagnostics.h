#pragma once
// What the page and the log are told about the runtimes: the diagnostics
// list (which runtime was found, its version and executable), the repair
// result, and the start-up report's lines. Everything is looked up and
// probed at the moment of the call; nothing here changes anything.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"
#include "runtimes/lookup.h"
#include "runtimes/runtime_kind.h"

namespace mirevak::runtimes {

namespace fs = std::filesystem;

struct RuntimeDiagnostic {
  std::string name;  // "FFmpeg", "Codex", "Node"
  std::optional<std::string> version;
  std::optional<std::string> executablePath;

  bool operator==(const RuntimeDiagnostic&) const = default;
};

struct RuntimeStatus {
  std::string status;  // "ready" or "error"
  std::uint8_t completed = 0;
  std::uint8_t total = 0;
  std::optional<std::string> error;
  std::vector<RuntimeDiagnostic> diagnostics;
};

// FFmpeg, Codex and Node as the application would run them: the downloaded
// copy, else one on the runtime search path. A runtime found but not
// answering its version switch keeps its path with no version.
std::vector<RuntimeDiagnostic> runtime_diagnostics(const fs::path& tools_dir);

// Install results (none for a success) in the order they ran: "error" with
// the first failure's text, else "ready"; completed = total = their count.
RuntimeStatus build_runtime_status(std::vector<std::optional<std::string>> results,
                                   std::vector<RuntimeDiagnostic> diagnostics);

// Appends "{name} {source}: version {v}, path {dir}" ("unknown" when the
// probe gives nothing), or "{name} {source}: not found" without a folder.
void runtime_report(std::vector<std::string>& lines, RuntimeKind kind, std::string_view source,
                    const std::optional<fs::path>& bin_dir);
// The same line for a folder already probed, with the version it answered.
std::string runtime_report_line(RuntimeKind kind, std::string_view source, const std::optional<ProbedDir>& found);

}  // namespace mirevak::runtimes

namespace mirevak::records {

template <>
struct RecordInfo<runtimes::RuntimeDiagnostic> {
  using R = runtimes::RuntimeDiagnostic;
  static constexpr std::string_view name = "RuntimeDiagnostic";
  static constexpr auto fields = std::tuple{required("name", &R::name), optional("version", &R::version),
                                            optional("executablePath", &R::executablePath)};
};

template <>
struct RecordInfo<runtimes::RuntimeStatus> {
  using R = runtimes::RuntimeStatus;
  static constexpr std::string_view name = "RuntimeStatus";
  static constexpr auto fields =
      std::tuple{required("status", &R::status), required("completed", &R::completed), required("total", &R::total),
                 optional("error", &R::error), required("diagnostics", &R::diagnostics)};
};

}  // namespace mirevak::records
