#include "app/diagnostics/crash_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/diagnostics/crash_report.h"
#include "app/temp_home.h"
#include "base/json.h"
#include "fakes/fake_service.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::read_text;

const std::string kRule80(80, '=');
const std::string kRule40(40, '-');

TEST(CrashReport, LayoutIsFixed) {
  const CrashReport report{
      "2026-12-12 19:28:23.045",
      "OS: linux (unix)\nArch: x86_64\nApp Version: 1.3.4\nWorking Dir: /w\nThread: main (ID: ThreadId(1))",
      "boom",
      {"src/x.cpp", 12, 5},
      "   0: f\n             at /bin/x (+0x10)"};
  const std::string expected = "\n" + kRule80 + "\n[CRASH REPORT] 2026-12-12 19:28:23.045\n" + kRule80 + "\n\n" +
                               kRule40 + "\nSystem Information\n" + kRule40 +
                               "\nOS: linux (unix)\nArch: x86_64\nApp Version: 1.3.4\nWorking Dir: /w\n"
                               "Thread: main (ID: ThreadId(1))\n\n" +
                               kRule40 + "\nError Details\n" + kRule40 +
                               "\nMessage: boom\n\n"
                               "Location: File: src/x.cpp\n"
                               "         Line: 12\n"
                               "         Column: 5\n\n" +
                               kRule40 + "\nStack Trace (Backtrace)\n" + kRule40 +
                               "\n   0: f\n             at /bin/x (+0x10)\n\n" + kRule80 + "\n";
  EXPECT_EQ(format_crash_report(report), expected);
}

TEST(CrashReport, TimeAndMessageTexts) {
  testing::ScopedEnv env;
  env.set("TZ", "CST-8");
  EXPECT_EQ(crash_time_text(base::from_unix_millis(1'797'074'903'045)), "2026-12-12 19:28:23.045");

  const std::pair<std::int64_t, const char*> unix_cases[] = {
      {1'797'074'903'045, "unix:1797074903.045"}, {5, "unix:0.005"}, {0, "unix:0.000"}, {-1, "unknown"}};
  for (const auto& [millis, expected] : unix_cases) EXPECT_EQ(unix_time_text(base::from_unix_millis(millis)), expected);

  const CrashLocation where{"src/app/x.cpp", 41, 9};
  EXPECT_EQ(crash_message(std::string("index out of range"), where), "index out of range");
  EXPECT_EQ(crash_message(std::nullopt, where), "panicked at src/app/x.cpp:41:9");
}

struct ChildOutcome {
  int signal = 0;  // the signal that ended the child; 0 when it exited
  std::string errors;
};

// Runs the crashing helper with APP_TEST_HOME and the working folder set,
// and without core files.
ChildOutcome run_crash_child(const std::vector<std::string>& args, const fs::path& test_home, const fs::path& cwd,
                             const std::string& sentry_dsn = "") {
  const fs::path errors = cwd / "child.stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setenv("APP_TEST_HOME", test_home.c_str(), 1);
    if (sentry_dsn.empty())
      ::unsetenv("SENTRY_DSN");
    else
      ::setenv("SENTRY_DSN", sentry_dsn.c_str(), 1);
    if (::chdir(cwd.c_str()) != 0) ::_exit(90);
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(MV_CRASH_CHILD_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(MV_CRASH_CHILD_PATH, argv.data());
    ::_exit(91);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFSIGNALED(status) ? WTERMSIG(status) : 0, read_text(errors)};
}

// One report's variable pieces, its fixed layout checked on the way.
struct ParsedReport {
  std::string working_dir;
  std::string thread;
  std::string message;
  std::string location;  // file:line:column
  std::string backtrace;
};

ParsedReport parse_report(const std::string& report) {
  const std::string trace_heading = kRule40 + "\nStack Trace (Backtrace)\n" + kRule40 + "\n";
  const std::string tail = "\n\n" + kRule80 + "\n";
  const auto trace_at = report.find(trace_heading);
  EXPECT_NE(trace_at, std::string::npos) << report;
  EXPECT_TRUE(report.ends_with(tail)) << report;
  if (trace_at == std::string::npos || !report.ends_with(tail)) return {};

  const std::regex head_form(
      "\n={80}\n\\[CRASH REPORT\\] [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\n={80}\n\n"
      "-{40}\nSystem Information\n-{40}\n"
      "OS: linux \\(unix\\)\nArch: x86_64\nApp Version: 1\\.3\\.4\n"
      "Working Dir: ([^\n]*)\nThread: ([^\n]*)\n\n"
      "-{40}\nError Details\n-{40}\n"
      "Message: ([^\n]*)\n\n"
      "Location: File: ([^\n]*)\n {9}Line: ([0-9]+)\n {9}Column: ([0-9]+)\n\n");
  const std::string head = report.substr(0, trace_at);
  std::smatch m;
  EXPECT_TRUE(std::regex_match(head, m, head_form)) << head;
  if (m.empty()) return {};
  const auto body_at = trace_at + trace_heading.size();
  return {m[1], m[2], m[3], m[4].str() + ":" + m[5].str() + ":" + m[6].str(),
          report.substr(body_at, report.size() - body_at - tail.size())};
}

TEST(CrashHandler, WritesOneReportPerFailure) {
  struct Case {
    std::string mode;
    int signal;
    std::string thread;
    std::string message;  // "" for a failure without a text
    bool in_panic;        // a known location in the helper, panic() on the stack
  };
  const std::vector<Case> cases = {
      {"panic", SIGABRT, "main (ID: ThreadId(1))", "invariant broken: 7", true},
      {"panic-bare", SIGABRT, "main (ID: ThreadId(1))", "", true},
      {"throw", SIGABRT, "main (ID: ThreadId(1))", "boom", false},
      {"segv", SIGSEGV, "main (ID: ThreadId(1))", "fatal signal SIGSEGV", false},
      {"worker", SIGABRT, "unnamed (ID: ThreadId(2))", "in a worker", true},
      {"named-worker", SIGABRT, "recorder (ID: ThreadId(2))", "in a worker", true},
      {"malloc-abort", SIGABRT, "unnamed (ID: ThreadId(2))", "fatal signal SIGABRT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const testing::TempDir home;
    const fs::path crash_log = home / "mirevakvorn" / "crash.log";

    const auto outcome = run_crash_child({c.mode}, home.path(), home.path());
    EXPECT_EQ(outcome.signal, c.signal) << outcome.errors;

    const std::string report = read_text(crash_log);
    // One report: the abort or re-raised signal after it adds none.
    EXPECT_EQ(report.find("[CRASH REPORT]", report.find("[CRASH REPORT]") + 1), std::string::npos) << report;
    const auto parsed = parse_report(report);
    EXPECT_EQ(parsed.working_dir, home.path().string());
    EXPECT_EQ(parsed.thread, c.thread);
    EXPECT_EQ(parsed.message, c.message.empty() ? "panicked at " + parsed.location : c.message);
    EXPECT_TRUE(parsed.backtrace.starts_with("   0: ")) << parsed.backtrace;
    if (c.in_panic) {
      EXPECT_THAT(parsed.location, ::testing::MatchesRegex(".*/crash_child\\.cc:[1-9][0-9]*:[0-9]+"));
      EXPECT_THAT(parsed.backtrace, HasSubstr("mirevak::app::panic("));
    } else {
      EXPECT_EQ(parsed.location, "unknown:0:0");
    }

    // The path line, then the report, on standard error (after the C
    // library's own line for a corrupted heap); then whatever the earlier
    // terminate handler prints.
    const std::string errors =
        c.mode == "malloc-abort" ? outcome.errors.substr(outcome.errors.find('\n') + 1) : outcome.errors;
    EXPECT_TRUE(errors.starts_with("\n[MirevakVorn] Crash log saved to: " + crash_log.string() + "\n" + report + "\n"))
        << outcome.errors;
    if (c.mode == "throw") {
      EXPECT_THAT(outcome.errors, HasSubstr("terminate called after throwing"));
    }
    EXPECT_FALSE(fs::exists(home / "mirevakvorn" / "logs"));
  }
}

TEST(CrashHandler, AppendsReportsOneAfterAnother) {
  const testing::TempDir home;
  run_crash_child({"panic"}, home.path(), home.path());
  run_crash_child({"segv"}, home.path(), home.path());
  const std::string text = read_text(home / "mirevakvorn" / "crash.log");

  const std::string start = "\n" + kRule80 + "\n[CRASH REPORT] ";
  const auto second = text.find(start, 1);
  ASSERT_TRUE(text.starts_with(start));
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.find(start, second + 1), std::string::npos);
  EXPECT_THAT(text.substr(0, second), HasSubstr("Message: invariant broken: 7\n"));
  EXPECT_THAT(text.substr(second), HasSubstr("Message: fatal signal SIGSEGV\n"));
}

TEST(CrashHandler, UsesTheRecordedDirectoryInTheSignalPath) {
  const testing::TempDir home;
  const testing::TempDir recorded;
  const auto outcome = run_crash_child({"recorded-segv", recorded.path().string()}, home.path(), home.path());
  EXPECT_EQ(outcome.signal, SIGSEGV);
  EXPECT_THAT(read_text(recorded / "crash.log"), HasSubstr("Message: fatal signal SIGSEGV\n"));
  EXPECT_FALSE(fs::exists(home / "mirevakvorn" / "crash.log"));
}

// A stack overflow on a thread the program started is reported like any
// fatal signal: the thread has room beside its stack for the handler.
TEST(CrashHandler, AStackOverflowOnAWorkerIsReported) {
  const testing::TempDir home;
  const auto outcome = run_crash_child({"overflow"}, home.path(), home.path());
  EXPECT_EQ(outcome.signal, SIGSEGV);
  const auto parsed = parse_report(read_text(home / "mirevakvorn" / "crash.log"));
  EXPECT_EQ(parsed.message, "fatal signal SIGSEGV");
  EXPECT_EQ(parsed.thread, "unnamed (ID: ThreadId(2))");
}

// With crash reporting on, every kind of failure reaches the service as one
// fatal event carrying the report, before the process ends.
TEST(CrashHandler, FailuresReachCrashReporting) {
  struct Case {
    std::string mode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"panic", "Message: invariant broken: 7\n"},
      {"throw", "Message: boom\n"},
      {"segv", "Message: fatal signal SIGSEGV\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    mirevak::testing::FakeService service;
    service.reply("POST", "/api/5/store/", mirevak::testing::ScriptedReply{200, "{}"});
    const testing::TempDir home;
    run_crash_child({c.mode}, home.path(), home.path(),
                    "http://key@127.0.0.1:" + std::to_string(service.port()) + "/5");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const Json event = *json::parse(requests[0].body);
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_THAT(event["message"]["formatted"].get<std::string>(), HasSubstr(c.message));
    EXPECT_THAT(event["message"]["formatted"].get<std::string>(), HasSubstr("[CRASH REPORT]"));
  }
}

TEST(CrashHandler, UnopenableCrashLogStillReportsOnStandardError) {
  const testing::TempDir home;
  fs::create_directories(home / "mirevakvorn" / "crash.log");  // a folder in the file's place
  const auto outcome = run_crash_child({"panic"}, home.path(), home.path());
  EXPECT_EQ(outcome.signal, SIGABRT);
  EXPECT_THAT(outcome.errors, ::testing::Not(HasSubstr("Crash log saved to")));
  EXPECT_TRUE(outcome.errors.starts_with("\n" + kRule80 + "\n[CRASH REPORT] ")) << outcome.errors;
  EXPECT_THAT(outcome.errors, HasSubstr("Message: invariant broken: 7\n"));
}

}  // namespace
}  // namespace mirevak::app
