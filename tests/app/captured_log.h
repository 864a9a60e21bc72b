/*
 * Attaches an extra sink to a named logger for as long as an object lives, so that a test can
 * check what was logged. The constructor adds the sink and the destructor takes it out again. In
 * between, the sink stores a copy of each record it is handed, and the readers work on a snapshot
 * taken under the same mutex.
 */
#pragma once
// Collects what one log target records while the capture lives.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "app/diagnostics/logging.h"

namespace mirevak::app::testing {

class CapturedLog {
 public:
  struct Record {
    spdlog::level::level_enum level;
    std::string message;
  };

  explicit CapturedLog(std::string_view target) : logger_(logger(target)), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
  }
  ~CapturedLog() {
    auto& sinks = logger_->sinks();
    // Matches by pointer, so the target's other sinks stay, a second capture's included.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<Record> records() const {
    std::lock_guard lock(sink_->records_mutex);
    return sink_->records;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& r : records()) out.push_back(r.message);
    return out;
  }
  // How many records contain `text`.
  std::size_t count(std::string_view text) const {
    std::size_t n = 0;
    for (auto& r : records()) n += r.message.find(text) != std::string::npos;
    return n;
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    // The mutex inside base_sink is protected, so readers outside the sink need one they can lock.
    std::mutex records_mutex;
    std::vector<Record> records;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(records_mutex);
      // The payload is a view into the logger's buffer, valid only during this call, so its text
      // is copied.
      records.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };

  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace mirevak::app::testing
