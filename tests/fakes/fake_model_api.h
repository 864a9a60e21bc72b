#pragma once
// The streaming Responses protocol of a model API, as the fake service's
// reply: server-sent events that create a response, stream its text,
// finish its one assistant message and complete it.

#include <string>
#include <vector>

#include "fakes/fake_service.h"

namespace mirevak::testing {

ScriptedReply responses_stream_reply(const std::string& assistant_text);

// The same answer's event-stream frames, its text streamed as one delta per
// piece (for a service that sends them apart, as a model does).
std::vector<std::string> responses_stream_frames(const std::vector<std::string>& text_pieces);

}  // namespace mirevak::testing
