#pragma once
// The gateway model a scheduled run uses: the task's own model when the
// gateway lists it, or (for a task without one) the chat composer's last
// model, else the gateway's first.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/member_answers.h"
#include "records/turn_inputs.h"

namespace mirevak::schedule {

// `fallback` lets an unlisted or absent wanted id take the first entry.
// Failures are Message errors whose text the run records.
Result<records::CodexSelectedModelConfig> resolve_scheduled_task_model(const std::vector<records::GatewayModel>& models,
                                                                       const std::optional<std::string>& wanted_id,
                                                                       bool fallback);

}  // namespace mirevak::schedule
