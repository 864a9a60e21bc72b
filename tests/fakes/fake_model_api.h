#pragma once
// The streaming Responses protocol of a model API, as the fake service's
// reply: server-sent events that create a response, stream its text,
// finish its one assistant message and complete it.

#include <string>

#include "fakes/fake_service.h"

namespace mirevak::testing {

ScriptedReply responses_stream_reply(const std::string& assistant_text);

}  // namespace mirevak::testing
