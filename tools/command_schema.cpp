// Describes the page's wire contract as JSON: every command of the
// application's table with its argument keys and types and its answer's
// type, and every record they take or answer (commands/command_schema.h),
// and every refusal the commands may answer, with the names of those the page
// acts on (app/commands/refusal_table.h).
// The page's command map is generated from the committed copy of this text.
//
//   mirevak-command-schema                 writes it to standard output
//   mirevak-command-schema --write FILE    writes it to FILE
//   mirevak-command-schema --check FILE    fails when FILE holds another text

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "app/commands/command_table.h"
#include "app/commands/refusal_table.h"
#include "app/shell/heartbeat.h"
#include "app/shell/services.h"
#include "app/windows/main_window.h"
#include "base/async/runtime.h"
#include "base/async/timer.h"
#include "base/time.h"
#include "commands/command_schema.h"
#include "platform/headless/headless_host.h"

namespace {

using namespace mirevak;

// The table is built from the application's services, but nothing is
// started and no command runs: the host reads and writes nothing.
Result<std::string> describe_commands() {
  const int quiet_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int quiet_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::optional<Result<Json>> schema;
  {
    platform::HeadlessHost host{quiet_in, quiet_out};
    base::Runtime runtime{{.worker_threads = 1, .blocking_threads = 1}};
    base::SystemClock clock;
    base::AsioSleeper sleeper;
    app::MainWindowTracker tracker;
    app::RendererHeartbeat heartbeat{tracker, clock};
    app::AppServices services{host, runtime, clock, sleeper, tracker, heartbeat, std::nullopt, {}};
    schema = commands::command_schema(app::command_table(services));
  }
  ::close(quiet_in);
  ::close(quiet_out);
  if (!*schema) return fail(std::move(schema->error()));
  Json refusals = Json::array();
  for (const std::string_view text : app::refusal_table()) refusals.push_back(std::string(text));
  (**schema)["refusals"] = std::move(refusals);
  Json acted_on = Json::object();
  for (const auto& [name, text] : app::kRefusalsActedOn) acted_on[std::string(name)] = std::string(text);
  (**schema)["refusalsActedOn"] = std::move(acted_on);
  return commands::schema_text(**schema);
}

std::optional<std::string> read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int usage() {
  std::cerr << "usage: mirevak-command-schema [--write FILE | --check FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1 && argc != 3) return usage();
  const Result<std::string> text = describe_commands();
  if (!text) {
    std::cerr << "mirevak-command-schema: " << text.error().display() << "\n";
    return 1;
  }
  if (argc == 1) {
    std::cout << *text;
    return std::cout.flush() ? 0 : 1;
  }
  const char* path = argv[2];
  if (std::strcmp(argv[1], "--write") == 0) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << *text;
    return out.flush() ? 0 : 1;
  }
  if (std::strcmp(argv[1], "--check") != 0) return usage();
  if (read_text(path) != *text) {
    std::cerr << path << " is not the description of the commands the program has.\n"
              << "Write it anew with: cmake --build <build dir> --target command-schema\n";
    return 1;
  }
  return 0;
}
