#include "app/diagnostics/crash_reporting.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "app/diagnostics/crash_log.h"
#include "app/diagnostics/logging.h"
#include "app/shell/version.h"
#include "base/http.h"
#include "base/ids.h"
#include "base/text.h"
#include "base/thread_start.h"
#include "base/time.h"
#include "member/auth_state.h"

namespace mirevak::app {

namespace {

constexpr auto kShutdownTimeout = std::chrono::seconds(2);

AppError dsn_error(std::string why) { return AppError::message("invalid DSN: " + std::move(why)); }

const char* level_name(CrashLevel level) {
  switch (level) {
    case CrashLevel::Warning: return "warning";
    case CrashLevel::Error: return "error";
    case CrashLevel::Fatal: return "fatal";
  }
  return "error";
}

base::http::Options send_options() {
  base::http::Options options;
  options.connect_timeout = std::chrono::seconds(5);
  options.total_timeout = std::chrono::seconds(10);
  return options;
}

std::mutex active_mutex;
std::shared_ptr<CrashReporter>& active_slot() {
  static std::shared_ptr<CrashReporter> active;
  return active;
}

}  // namespace

// ---- DSN ---------------------------------------------------------------------

std::string SentryDsn::store_url() const { return scheme + "://" + host + path + "/api/" + project_id + "/store/"; }

std::string SentryDsn::auth_header() const {
  std::string value =
      std::string("Sentry sentry_version=7, sentry_client=mirevak-vorn/") + kAppVersion + ", sentry_key=" + public_key;
  if (!secret_key.empty()) value += ", sentry_secret=" + secret_key;
  return value;
}

Result<SentryDsn> parse_sentry_dsn(std::string_view text) {
  // Blanks and control characters are refused before libcurl reads the text.
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return fail(dsn_error("control characters or blanks"));
  }
  auto url = base::http::parse_url(text);
  if (!url) return fail(dsn_error("not a URL"));
  if (url->scheme != "https" && url->scheme != "http") return fail(dsn_error("the scheme must be https"));
  if (!url->query.empty() || !url->fragment.empty() || text.find_first_of("?#") != std::string_view::npos)
    return fail(dsn_error("a query or fragment is not allowed"));
  if (url->user.empty()) return fail(dsn_error("no public key"));
  if (url->host.empty()) return fail(dsn_error("no host"));

  std::string_view path = url->path;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto last = path.rfind('/');
  if (last == std::string_view::npos || last + 1 >= path.size()) return fail(dsn_error("no project id"));

  SentryDsn dsn;
  dsn.scheme = url->scheme;
  dsn.public_key = url->user;
  dsn.secret_key = url->password;
  dsn.host = url->port.empty() ? url->host : url->host + ":" + url->port;
  dsn.path = path.substr(0, last);
  dsn.project_id = path.substr(last + 1);
  if (!base::http::is_allowed_url(dsn.store_url()))
    return fail(dsn_error("only https, or http to this machine, is allowed"));
  return dsn;
}

// ---- reporter ----------------------------------------------------------------

struct CrashReporter::State {
  SentryDsn dsn;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Json> queue;
  bool sending = false;
  bool stopping = false;
  std::optional<std::string> username;

  void run() {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [this] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and nothing left
      Json event = std::move(queue.front());
      queue.pop_front();
      sending = true;
      lock.unlock();
      send(event);
      lock.lock();
      sending = false;
      changed.notify_all();
    }
  }

  void send(const Json& event) {
    base::http::Headers headers{
        {"User-Agent", std::string("mirevak-vorn/") + kAppVersion},
        {"X-Sentry-Auth", dsn.auth_header()},
    };
    // Nothing to do about a failure: the event is dropped.
    (void)base::http::post_json(dsn.store_url(), event, std::move(headers), send_options());
  }

  bool idle_within(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [this] { return queue.empty() && !sending; });
  }
};

CrashReporter::CrashReporter(SentryDsn dsn) : state_(std::make_shared<State>()) {
  state_->dsn = std::move(dsn);
  std::thread([state = state_] {
    base::run_thread_start_steps();
    state->run();
  }).detach();
}

CrashReporter::~CrashReporter() {
  state_->idle_within(kShutdownTimeout);
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Events not sent in time are given up.
    state_->queue.clear();
  }
  state_->changed.notify_all();
}

void CrashReporter::set_user(std::optional<std::string> username) {
  std::lock_guard lock(state_->mutex);
  state_->username = std::move(username);
}

void CrashReporter::capture_message(std::string message, CrashLevel level, const EventTags& tags) {
  Json event = Json::object();
  event["event_id"] = base::random_hex(16);
  event["timestamp"] = base::format_rfc3339_utc(base::system_clock().now(), 3);
  event["platform"] = "native";
  event["level"] = level_name(level);
  event["message"] = Json{{"formatted", std::move(message)}};
  event["release"] = std::string("MirevakVorn@") + kAppVersion;
  event["environment"] = kCrashReportingEnvironment;
  if (!tags.empty()) {
    Json tag_object = Json::object();
    for (auto& [key, value] : tags) tag_object[key] = std::move(value);
    event["tags"] = std::move(tag_object);
  }
  event["sdk"] = Json{{"name", "mirevak-vorn"}, {"version", kAppVersion}};
  {
    std::lock_guard lock(state_->mutex);
    if (state_->username) event["user"] = Json{{"username", *state_->username}};
    state_->queue.push_back(std::move(event));
  }
  state_->changed.notify_all();
}

bool CrashReporter::flush(std::chrono::milliseconds limit) { return state_->idle_within(limit); }

// ---- the process's reporter --------------------------------------------------

std::shared_ptr<CrashReporter> active_crash_reporter() {
  std::lock_guard lock(active_mutex);
  return active_slot();
}

void set_active_crash_reporter(std::shared_ptr<CrashReporter> reporter) {
  std::shared_ptr<CrashReporter> previous;
  {
    std::lock_guard lock(active_mutex);
    previous = std::exchange(active_slot(), std::move(reporter));
  }
  // The previous one (if this was its last owner) drains outside the lock.
}

std::shared_ptr<CrashReporter> start_crash_reporting() {
  const char* raw = std::getenv("SENTRY_DSN");
  if (!raw || !base::is_valid_utf8(raw)) return nullptr;
  const std::string_view dsn_text = base::trim_unicode(raw);
  if (dsn_text.empty()) return nullptr;
  auto dsn = parse_sentry_dsn(dsn_text);
  if (!dsn) {
    logger(kObservabilityLogTarget)
        ->warn("SENTRY_DSN is not usable, crash reporting stays off: {}", dsn.error().display());
    return nullptr;
  }
  auto reporter = std::make_shared<CrashReporter>(std::move(*dsn));
  set_active_crash_reporter(reporter);
  // Fatal signals reach the reporter through a thread of their own.
  start_crash_forwarding();
  return reporter;
}

std::optional<std::string> crash_reporting_user(const Result<records::MirevakAuthState>& saved) {
  if (!saved || !saved->userInfo || !member::usable_token(*saved)) return std::nullopt;
  return member::auth_display_name(*saved->userInfo);
}

void start_crash_reporting_with_user(const std::filesystem::path& config_dir) {
  auto reporter = start_crash_reporting();
  auto saved = member::load_auth_state(config_dir);
  if (!saved) {
    logger(kObservabilityLogTarget)
        ->warn("Failed to load Sentry user from saved auth state: {}", saved.error().display());
  }
  if (reporter) reporter->set_user(crash_reporting_user(saved));
}

void stop_crash_reporting() { set_active_crash_reporter(nullptr); }

}  // namespace mirevak::app
