#pragma once
// What the member client's tests share: a saved login, the page's events
// as an emit port records them, and the client's log records.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "app/temp_home.h"
#include "base/json.h"
#include "base/log.h"
#include "member/auth_state.h"
#include "member/log.h"

namespace mirevak::member::testing {

// A token that never expires by its shape ("exp" cannot be read).
inline constexpr const char* kToken = "head.payload.sig";

// Saves a login of the release region with an API key.
inline void save_login(const std::filesystem::path& config_dir, const std::string& token = kToken) {
  app::testing::write_text(
      auth_state_path(config_dir),
      R"({"token": ")" + token + R"(", "userInfo": {"region": "CN", "username": "li", "apiKey": "key-1", "id": 5}})");
}

// Events in emission order; waits have deadlines so a silent task fails the test.
class RecordedEvents {
 public:
  std::function<void(std::string_view, const Json&)> port() {
    return [this](std::string_view event, const Json& payload) {
      {
        std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(event), payload);
      }
      changed_.notify_all();
    };
  }
  std::vector<std::pair<std::string, Json>> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits until `count` events were emitted.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
};

// The member client's log records while it lives.
class CapturedWarnings {
 public:
  CapturedWarnings() : logger_(member_log()), sink_(std::make_shared<Sink>()) { logger_->sinks().push_back(sink_); }
  ~CapturedWarnings() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::vector<std::string> messages() const {
    std::lock_guard lock(sink_->records_mutex);
    return sink_->records;
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    std::mutex records_mutex;
    std::vector<std::string> records;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(records_mutex);
      records.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
  };
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace mirevak::member::testing
