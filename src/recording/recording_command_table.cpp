/*
 * Binds four command names to one WindowRecording. Each handler holds its own copy of the shared
 * pointer, so the recording object lives at least as long as the handlers do. Of the four, start
 * alone reads the call, for its window label.
 */
#include "recording/recording_command_table.h"

#include "commands/binding.h"

namespace mirevak::recording {

using commands::Call;

commands::CommandTable recording_command_table(base::Runtime& runtime,
                                               const std::shared_ptr<WindowRecording>& recording) {
  return {
      commands::main_command("recording_open_folder", [recording](const Call&) { return recording->open_folder(); }),
      commands::main_command("recording_start",
                             [recording](const Call& call) { return recording->start(call.window); }),
      commands::main_command("recording_status",
                             [recording](const Call&) -> Result<RecordingStatus> { return recording->status(); }),
      commands::blocking_command(runtime, "recording_stop", [recording](const Call&) { return recording->stop(); }),
  };
}

}  // namespace mirevak::recording
