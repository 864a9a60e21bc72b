#pragma once
// Crash reporting to an error-tracking service, on only when SENTRY_DSN is
// set: a minimal client of the service's store endpoint that sends message
// events (warnings and errors the page logs) as JSON over HTTPS. Events are
// sent one after another by a background thread, so capturing never blocks;
// a failed send is dropped.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "records/auth_state.h"

namespace mirevak::app {

inline constexpr const char* kObservabilityLogTarget = "mirevak_vorn_lib::observability";
inline constexpr const char* kCrashReportingEnvironment = "production";

// A DSN "scheme://public_key[:secret_key]@host[:port][/path]/project_id".
struct SentryDsn {
  std::string scheme;
  std::string public_key;
  std::string secret_key;  // empty when the DSN has none
  std::string host;        // with the port, if any
  std::string path;        // before the project id, no trailing "/"; often empty
  std::string project_id;

  // "{scheme}://{host}{path}/api/{project_id}/store/"
  std::string store_url() const;
  // The X-Sentry-Auth value (holds the key: never log it).
  std::string auth_header() const;
};

// Only https DSNs are accepted, and http to the loopback interface. The
// error texts never repeat the keys.
Result<SentryDsn> parse_sentry_dsn(std::string_view text);

enum class CrashLevel { Warning, Error, Fatal };
using EventTags = std::vector<std::pair<std::string, std::string>>;

class CrashReporter {
 public:
  explicit CrashReporter(SentryDsn dsn);
  // Waits up to 2 s for events still to be sent.
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  // The user name every later event carries; none clears it.
  void set_user(std::optional<std::string> username);

  // Queues one message event with the release ("MirevakVorn@<version>"),
  // the environment, the user and these tags (for this event only).
  void capture_message(std::string message, CrashLevel level, const EventTags& tags = {});

  // Waits until every event captured so far was sent or given up; answers
  // whether that happened within the limit.
  bool flush(std::chrono::milliseconds limit);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The reporter of the process, or null while crash reporting is off.
std::shared_ptr<CrashReporter> active_crash_reporter();
void set_active_crash_reporter(std::shared_ptr<CrashReporter> reporter);

// Reads SENTRY_DSN. When it is set, valid UTF-8 and not blank after
// trimming, a reporter for the trimmed DSN becomes the active one and is
// answered; a DSN that does not read leaves crash reporting off with a
// warning. Otherwise nothing happens and null is answered.
std::shared_ptr<CrashReporter> start_crash_reporting();

// The reporter's user name from the saved login: the member's display name
// while a usable (non-blank, unexpired) token and member data are saved.
std::optional<std::string> crash_reporting_user(const Result<records::MirevakAuthState>& saved);

// Switches crash reporting on when the environment asks for it and names
// its user from the saved login in the configuration directory. A login
// that cannot be read only costs the user name (with a warning).
void start_crash_reporting_with_user(const std::filesystem::path& config_dir);

// Ends crash reporting: the active reporter is dropped after sending what
// it still holds (up to 2 s).
void stop_crash_reporting();

}  // namespace mirevak::app
