/*
 * Probes the three runtimes, reports what it finds and then installs each in a task of its own,
 * folding the outcomes into one status. report() takes a run number, waits for the probes, stores
 * a "running" status and only then spawns the tasks, which end in record_install_outcome(). mutex_
 * guards status_ and problems_, and the run number in status_ decides which outcomes still count.
 * Changes passed to store_and_emit() are emitted under that lock, so the emit callback must not
 * call a method that takes it.
 */
#include "runtimes/startup_status.h"

#include <algorithm>

#include <asio/experimental/awaitable_operators.hpp>

#include "base/log.h"
#include "runtimes/diagnostics.h"
#include "runtimes/layout.h"
#include "runtimes/lookup.h"
#include "runtimes/version_file.h"

namespace mirevak::runtimes {

namespace {

constexpr const char* kShellLogTarget = "mirevak_vorn_lib";

std::string failure_warning(RuntimeKind kind, const std::string& error) {
  switch (kind) {
    case RuntimeKind::Ffmpeg: return "FFmpeg resource bootstrap failed: " + error;
    case RuntimeKind::Codex: return "Codex resource bootstrap failed: " + error;
    case RuntimeKind::Node: break;
  }
  return "Node resource check failed: " + error;
}

}  // namespace

StartupResourceStatus initial_startup_resource_status() { return StartupResourceStatus{}; }

namespace {

// What the report says of one runtime: its system, downloaded, metadata and
// selected lines, and the downloaded folder as probed. Blocks while it probes.
struct RuntimeFindings {
  std::vector<std::string> lines;
  std::optional<ProbedDir> downloaded;
};

RuntimeFindings find_runtime(RuntimeKind kind, const fs::path& tools_dir) {
  const fs::path base = install_dir(tools_dir, kind);
  const std::string name(traits(kind).name);
  RuntimeFindings found;
  const auto system = find_probed_on_search_path(kind);
  found.lines.push_back(runtime_report_line(kind, "system", system));
  found.downloaded = resolve_probed_bin_dir(kind, base);
  found.lines.push_back(runtime_report_line(kind, "downloaded", found.downloaded));
  // When the file names no minimum, the version stands for both: version 7.1 without one reads
  // "version 7.1, min 7.1".
  if (auto summary = read_runtime_version_summary(base)) {
    found.lines.push_back(name + " downloaded metadata: version " + summary->first + ", min " +
                          summary->second.value_or(summary->first));
  }
  // What the application runs: the downloaded copy, else a system one.
  found.lines.push_back(runtime_report_line(kind, "selected", found.downloaded ? found.downloaded : system));
  return found;
}

}  // namespace

asio::awaitable<std::vector<std::string>> startup_resource_report(base::Runtime& runtime, std::uint64_t run,
                                                                  std::string app_version, fs::path tools_dir) {
  // Guards the three indexes below and the total of 3 that report() stores. The results are bound
  // by position, so kAllRuntimes has to list FFmpeg, Codex and Node in that order.
  static_assert(kAllRuntimes.size() == 3);
  using namespace asio::experimental::awaitable_operators;
  // The runtimes are independent: their probes run side by side.
  auto [ffmpeg, codex, node] = co_await (runtime.spawn_blocking(&find_runtime, kAllRuntimes[0], tools_dir) &&
                                         runtime.spawn_blocking(&find_runtime, kAllRuntimes[1], tools_dir) &&
                                         runtime.spawn_blocking(&find_runtime, kAllRuntimes[2], tools_dir));
  std::vector<std::string> lines{"Startup resources: run " + std::to_string(run), "App version: " + app_version,
                                 "Runtime platform: " + std::string(kPlatformDescription)};
  for (const RuntimeFindings* found : {&ffmpeg, &codex, &node}) {
    lines.insert(lines.end(), found->lines.begin(), found->lines.end());
  }
  lines.push_back(runtime_report_line(RuntimeKind::Node, "installed", node.downloaded));
  co_return lines;
}

StartupResources::StartupResources(RuntimeInstaller& installer, Emit emit, std::string app_version)
    : installer_(installer), emit_(std::move(emit)), app_version_(std::move(app_version)) {}

StartupResourceStatus StartupResources::current() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void StartupResources::store_and_emit(StartupResourceStatus status) {
  status_ = std::move(status);
  // Sent while the lock is held, so the page sees the changes in order.
  if (emit_) emit_(kStartupResourceStatusEvent, records::to_json(status_));
}

asio::awaitable<void> StartupResources::report() {
  // Numbers start at 1, which leaves 0 to mean that no run has reported yet.
  const std::uint64_t run = runs_.fetch_add(1) + 1;
  auto lines = co_await startup_resource_report(installer_.runtime(), run, app_version_, installer_.tools_dir());
  auto log = base::named_logger(kShellLogTarget);
  for (const auto& line : lines) log->info("Startup resource diagnostic: {}", line);
  {
    std::lock_guard lock(mutex_);
    // A slower report of an earlier run does not take over a newer run.
    if (status_.run > run) co_return;
    lines.insert(lines.begin(), problems_.begin(), problems_.end());
    // Stored before a task of this run is spawned, because record_install_outcome() drops outcomes
    // whose run is not the stored one. It also clears the error of the run before.
    store_and_emit(StartupResourceStatus{"running", 0, 3, std::nullopt, std::move(lines), run});
  }
  // One manifest object serves the three installs; each task holds a share of it, so it outlives
  // this coroutine.
  auto manifest = std::make_shared<SharedManifest>();
  for (RuntimeKind kind : kAllRuntimes) {
    auto task = [this, run, kind, manifest]() -> asio::awaitable<void> {
      Status installed = co_await installer_.install(kind, manifest);
      std::optional<std::string> error;
      if (!installed) {
        error = installed.error().display();
        base::named_logger(kShellLogTarget)->warn("{}", failure_warning(kind, *error));
      }
      record_install_outcome(run, kind, error);
    };
    installer_.runtime().spawn(std::move(task));
  }
}

void StartupResources::set_startup_problems(std::vector<std::string> lines) {
  std::lock_guard lock(mutex_);
  problems_ = std::move(lines);
  // Before the first run the problems enter the status without an event; later runs take them from
  // problems_ in report().
  if (status_.run == 0) status_.logs = problems_;
}

StartupResourceStatus StartupResources::retry() {
  // Waits for the report and the spawning, not for the installs, which may still be going on when
  // the status is read.
  installer_.runtime().block_on(report());
  return current();
}

void StartupResources::record_install_outcome(std::uint64_t run, RuntimeKind kind,
                                              const std::optional<std::string>& error) {
  std::lock_guard lock(mutex_);
  if (status_.run != run) return;
  StartupResourceStatus next = status_;
  // The sum is done in unsigned and capped at 255 and at total before it narrows to eight bits, so
  // a surplus outcome leaves 3 of 3 as it is.
  next.completed = static_cast<std::uint8_t>(std::min<unsigned>(next.total, std::min(next.completed + 1u, 255u)));
  const std::string name(traits(kind).name);
  auto log = base::named_logger(kShellLogTarget);
  if (error) {
    next.logs.push_back(name + ": failed: " + *error);
    log->warn("Startup resource {}: failed: {}", name, *error);
    next.error = *error;
  } else {
    next.logs.push_back(name + ": ready");
    log->info("Startup resource {}: ready", name);
  }
  // An error shows as the status only once all outcomes are in: if the first of three fails, the
  // status stays "running" at 1 and 2 and turns "error" at 3, as a later success does not clear
  // next.error.
  next.status = next.completed < next.total ? "running" : next.error ? "error" : "ready";
  store_and_emit(std::move(next));
}

}  // namespace mirevak::runtimes
