#pragma once
// The window recording's page commands.

#include <memory>

#include "base/async/runtime.h"
#include "commands/call.h"
#include "recording/window_recording.h"

namespace mirevak::recording {

// Start, status and folder run on the main thread, whose window they record
// or open; stop waits for the recorder's file on the blocking pool, so that
// the window keeps drawing meanwhile.
commands::CommandTable recording_command_table(base::Runtime& runtime,
                                               const std::shared_ptr<WindowRecording>& recording);

}  // namespace mirevak::recording
