#include "app/diagnostics/logging.h"
#include "base/cause.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include "app/app_refusals.h"
#include "app/configuration/config_dir.h"
#include "app/diagnostics/log_file_sink.h"
#include "base/fs.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

// Set once and never freed, so readers need no lock (the crash handler
// reads it too).
std::atomic<const fs::path*> recorded_base_dir{nullptr};

const char* level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARN";
    default: return "ERROR";
  }
}

// The output until the file logger is attached.
class StderrSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string line =
        format_log_line(msg.time, msg.level, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                        std::string_view(msg.payload.data(), msg.payload.size()));
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  void flush_() override { std::fflush(stderr); }
  void set_pattern_(const std::string&) override {}
  void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}
};

// Control characters (a tab aside) written as escapes, so that a record is
// always exactly one line: text from the page or from file names can hold
// line breaks, and would otherwise write records of its own.
std::string one_line(std::string_view text) {
  auto special = [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; };
  if (std::none_of(text.begin(), text.end(), [&](char c) { return special(static_cast<unsigned char>(c)); }))
    return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!special(c)) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += fmt::format("\\x{:02x}", c);
    }
  }
  return out;
}

std::shared_ptr<spdlog::logger> make_logger(std::string name, const spdlog::sink_ptr& output) {
  auto made = std::make_shared<spdlog::logger>(std::move(name), output);
  made->set_level(spdlog::level::info);
  return made;
}

// The one output every logger writes to. Built on first use, together with
// the default logger, so that loggers cloned from the default share it and
// nothing is ever written to standard output.
const std::shared_ptr<spdlog::sinks::dist_sink_mt>& shared_output() {
  static const auto output = [] {
    auto made =
        std::make_shared<spdlog::sinks::dist_sink_mt>(std::vector<spdlog::sink_ptr>{std::make_shared<StderrSink>()});
    spdlog::set_default_logger(make_logger(kAppLogTarget, made));
    return made;
  }();
  return output;
}

// Before any other code asks spdlog for its default logger.
[[maybe_unused]] const bool output_ready = (shared_output(), true);

}  // namespace

bool record_log_base_dir(const fs::path& config_dir) {
  auto* fresh = new fs::path(config_dir);
  const fs::path* expected = nullptr;
  if (recorded_base_dir.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
  delete fresh;
  return false;
}

const fs::path* recorded_log_base_dir() { return recorded_base_dir.load(std::memory_order_acquire); }

fs::path log_base_dir() {
  if (const fs::path* recorded = recorded_log_base_dir()) return *recorded;
  return resolve_app_data_dir();
}

fs::path log_dir() { return log_base_dir() / kLogsDirName; }

fs::path crash_log_path() { return log_base_dir() / kCrashLogName; }

Status create_log_dir(const fs::path& dir) {
  auto created = base::create_private_dirs(dir);
  if (!created) return fail(AppError::message(base::with_cause(kCreateLogFolderFailedText, created.error().source)));
  return {};
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  const auto& output = shared_output();
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  static std::mutex creating;
  std::lock_guard lock(creating);
  if (auto existing = spdlog::get(name)) return existing;
  auto made = make_logger(name, output);
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    // Registered by other code in the meantime: use that one.
    if (auto existing = spdlog::get(name)) return existing;
  }
  return made;
}

Status attach_file_logger(const fs::path& config_dir) {
  const auto date = base::format_local(base::system_clock().now(), "%Y-%m-%d");
  if (!date) return fail(date.error());
  auto file = LogFileSink::open(config_dir / kLogsDirName, *date);
  if (!file) return fail(file.error());

  const auto& output = shared_output();
  output->set_sinks({*file});
  // A logger built around other sinks (say, cloned from spdlog's own default
  // before ours existed) is moved onto the shared output as well.
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& each) {
    auto& sinks = each->sinks();
    if (sinks.size() == 1 && sinks.front() == output) return;
    sinks.assign(1, output);
  });
  return {};
}

std::string format_log_line(base::TimePoint time, spdlog::level::level_enum level, std::string_view target,
                            std::string_view message) {
  auto stamp = base::format_local(time, "[%Y-%m-%d][%H:%M:%S]");
  if (!stamp) {
    // No local time to be had: UTC beats no time at all.
    stamp = fmt::format("{:[%Y-%m-%d][%H:%M:%S]}", fmt::gmtime(std::chrono::system_clock::to_time_t(time)));
  }
  return fmt::format("{}[{}][{}] {}\n", *stamp, level_name(level), one_line(target), one_line(message));
}

}  // namespace mirevak::app
