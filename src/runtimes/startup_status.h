#pragma once
// The start-up check of the three runtimes: a report of what is found,
// written to the log, then one install task per runtime whose outcomes fold
// into one status record that the page reads and receives as the event
// "startup-resource-status" at the start of a run and after each outcome.
// A retry starts a new run; outcomes of an earlier run are then dropped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "records/record.h"
#include "runtimes/install.h"
#include "runtimes/runtime_kind.h"

namespace mirevak::runtimes {

inline constexpr const char* kStartupResourceStatusEvent = "startup-resource-status";

struct StartupResourceStatus {
  std::string status = "ready";  // "ready", "running" or "error"
  std::uint8_t completed = 0;
  std::uint8_t total = 0;
  std::optional<std::string> error;  // of the installer that failed last
  std::vector<std::string> logs;     // the report, then one line per outcome
  std::uint64_t run = 0;             // the run owning the record; not sent

  bool operator==(const StartupResourceStatus&) const = default;
};

StartupResourceStatus initial_startup_resource_status();

// The report lines of a run: run number, version, platform, then per
// runtime (FFmpeg, Codex, Node) the system, downloaded, metadata and
// selected lines, then the installed Node. The probes run on the blocking
// pool, each runtime's beside the others', and each executable once.
asio::awaitable<std::vector<std::string>> startup_resource_report(base::Runtime& runtime, std::uint64_t run,
                                                                  std::string app_version,
                                                                  std::filesystem::path tools_dir);

class StartupResources {
 public:
  using Emit = std::function<void(std::string_view event, const Json& payload)>;

  // The installer (and its runtime) must outlive the tasks started here.
  StartupResources(RuntimeInstaller& installer, Emit emit, std::string app_version);

  // A new run: the report, the "running" status, and the three install
  // tasks started without waiting for them. Nothing blocks the caller's
  // thread; the task ends once the run's status is stored and sent.
  asio::awaitable<void> report();
  // A new run waited for on the calling thread (never a runtime thread), as
  // the page's retry needs: answers the status once the run has started.
  StartupResourceStatus retry();
  StartupResourceStatus current() const;
  // Problems of the start-up itself that the program runs on despite (the
  // log file could not be opened, say): the first lines of every run's logs,
  // and of the status until the first run reports.
  void set_startup_problems(std::vector<std::string> lines);
  // Folds one task's outcome into the status when the run is still the
  // current one, then emits it; an outcome of an earlier run is dropped.
  void record_install_outcome(std::uint64_t run, RuntimeKind kind, const std::optional<std::string>& error);

 private:
  void store_and_emit(StartupResourceStatus status);  // under mutex_

  RuntimeInstaller& installer_;
  Emit emit_;
  std::string app_version_;
  std::atomic<std::uint64_t> runs_{0};
  mutable std::mutex mutex_;
  StartupResourceStatus status_;
  std::vector<std::string> problems_;  // under mutex_
};

}  // namespace mirevak::runtimes

namespace mirevak::records {

template <>
struct RecordInfo<runtimes::StartupResourceStatus> {
  using R = runtimes::StartupResourceStatus;
  static constexpr std::string_view name = "StartupResourceStatus";
  static constexpr auto fields =
      std::tuple{required("status", &R::status), required("completed", &R::completed),
                 required("total", &R::total),   optional("error", &R::error),
                 required("logs", &R::logs),     required("run", &R::run).not_written().not_read()};
};

}  // namespace mirevak::records
