#pragma once
// The log file output: one file per start date, appended to, and rotated
// when it would outgrow its cap. Rotating moves the file to
// "<stem>_YYYY-MM-DD_HH-MM-SS.log" (local time; a file already holding that
// name is moved aside to "<name>.bak" first) and keeps the newest two
// rotated files of the stem. Files of other stems are never touched.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "base/error.h"
#include "base/time.h"

namespace mirevak::app {

inline constexpr std::uint64_t kMaxLogFileBytes = 104'857'600;
inline constexpr std::size_t kKeptRotatedLogFiles = 2;

class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Opens "<dir>/<stem>.log" for appending. A file already at or over the
  // cap is rotated at once; otherwise rotated files beyond the newest two
  // are deleted. `clock` names rotated files and must outlive the sink.
  static Result<std::shared_ptr<LogFileSink>> open(const std::filesystem::path& dir, const std::string& stem,
                                                   std::uint64_t max_bytes = kMaxLogFileBytes,
                                                   const base::Clock& clock = base::system_clock());
  ~LogFileSink() override;

  LogFileSink(const LogFileSink&) = delete;
  LogFileSink& operator=(const LogFileSink&) = delete;

  std::filesystem::path current_path() const { return dir_ / (stem_ + ".log"); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}
  // The record form is fixed; patterns set on loggers do not change it.
  void set_pattern_(const std::string&) override {}
  void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}

 private:
  LogFileSink(std::filesystem::path dir, std::string stem, std::uint64_t max_bytes, const base::Clock& clock);

  Status open_current();
  Status rotate();
  // Deletes the rotated files of the stem but the newest `keep`.
  Status prune_rotated(std::size_t keep);

  std::filesystem::path dir_;
  std::string stem_;
  std::uint64_t max_bytes_;
  const base::Clock* clock_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace mirevak::app
