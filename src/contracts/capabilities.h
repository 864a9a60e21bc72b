#pragma once
// The capabilities document (".mirevak/capabilities.json"): the production
// services the agent may use in a project, how each is started from a
// shell, what it needs, and the policy under which it runs.

#include "base/json.h"
#include "base/time.h"

namespace mirevak::contracts {

// The base form, written into redraw projects. "updatedAt" is `now`.
Json capability_services(base::TimePoint now);

// The drama form: the fixed-model video service gives way to the
// catalogue-driven "videoGeneration", and the asset whitelist becomes
// conditional on the chosen model.
Json default_capabilities(base::TimePoint now);

}  // namespace mirevak::contracts
