/*
 * Assembles the dispatcher's table by appending each area's commands to the shell's own. The areas
 * do not receive the application's services whole: they get the runtime and small callbacks that
 * reach into the services object. Most callbacks hold a reference to that object and read it when
 * a command runs, not while the table is built, so a service set or replaced later is still found.
 */
#include "app/commands/command_table.h"

#include "agent/agent_command_table.h"
#include "app/commands/command_database.h"
#include "app/commands/shell_command_table.h"
#include "app/configuration/config_dir.h"
#include "app/diagnostics/crash_reporting.h"
#include "app/diagnostics/thread_names.h"
#include "app/shell/agent_wiring.h"
#include "app/shell/project_ports.h"
#include "app/shell/turn_supervision.h"
#include "member/member_command_table.h"
#include "platform/user_folders.h"
#include "platform/x11_window_capture.h"
#include "projects/project_command_table.h"
#include "recording/recording_command_table.h"
#include "runtimes/runtime_command_table.h"
#include "schedule/schedule_command_table.h"
#include "store/conversation_command_table.h"
#include "turns/turn_command_table.h"
#include "workflows/workflow_command_table.h"

namespace mirevak::app {

std::vector<CommandEntry> command_table(AppServices& s) {
  CommandTable table = shell_command_table(s);
  // The callback obtains the database anew for each use, so a store that is unavailable or a
  // configuration folder not yet resolved comes back as that command's error and does not stop the
  // table from being built.
  commands::append(table, store::conversation_command_table(s.runtime, [&s] { return command_database(s); }));
  // Built once because the project commands and the workflow ports below both work from the same
  // set of ports.
  const auto project_ports = project_command_ports(s);
  commands::append(table, projects::project_command_table(s.runtime, project_ports));
  commands::append(table, workflows::workflow_command_table(s.runtime, workflow_command_ports(s, project_ports)));
  commands::append(table, runtimes::runtime_command_table({
                              .tools_dir = [&s] { return s.config_dir / kToolsDirName; },
                              .installer = [&s] { return s.runtime_installer; },
                              .startup = [&s] { return s.startup_resources; },
                          }));
  commands::append(table,
                   member::member_command_table(member::MemberCommandPorts{
                       .runtime = s.runtime,
                       .sleeper = s.sleeper,
                       .config_dir = [&s] { return command_config_dir(s); },
                       .emit = [&s](std::string_view event, const Json& payload) { s.host.emit(event, payload); },
                       .set_crash_user =
                           [](std::optional<std::string> name) {
                             // The reporter is looked up at each call, and the name is dropped
                             // when none is active.
                             if (auto reporter = active_crash_reporter()) reporter->set_user(std::move(name));
                           },
                   }));
  // This hands out a plain pointer, which does not keep the agent alive; the services object must
  // go on holding it while a command uses it.
  commands::append(table, agent::agent_command_table(s.runtime, [&s] { return s.agent.get(); }));
  // Cancelling needs two routes: the supervisor for turns, and a separate callback that cancels
  // the agent's requests under the given id.
  commands::append(table, turns::turn_command_table(
                              [&s] { return s.supervisor; },
                              [&s](const std::string& id) { return cancel_agent_requests(s.agent.get(), id); }));
  commands::append(table, schedule::schedule_command_table(
                              s.runtime, [&s] { return command_database(s); }, [&s] { return s.scheduler; }));
  commands::append(
      table, recording::recording_command_table(
                 s.runtime, std::make_shared<recording::WindowRecording>(recording::RecordingPorts{
                                .native_window = [&s](const std::string& label) { return s.host.native_window(label); },
                                .open_capture = platform::open_x11_window_capture,
                                .open_path = [&s](const std::string& path) { return s.host.open_path(path); },
                                .videos_dir = platform::user_videos_dir,
                                .name_thread = [](const std::string& name) { set_current_thread_name(name); },
                            })));
  return table;
}

}  // namespace mirevak::app
