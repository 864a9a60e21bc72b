#pragma once
// Every refusal the page may be answered with (base/refusals.h): the
// subsystems' tables in one list, which the command schema carries to the
// page so that the page's test finds a refusal it cannot show in English.
// A text two subsystems both say is listed once.

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "agent/agent_refusals.h"
#include "base/refusals.h"
#include "member/member_refusals.h"
#include "platform/platform_refusals.h"
#include "projects/project_refusals.h"
// The application, recording, scheduling and workflows.
#include "app/app_refusals.h"
#include "recording/recording_refusals.h"
#include "runtimes/runtimes_refusals.h"
#include "schedule/schedule_refusals.h"
#include "store/store_refusals.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::app {

inline std::vector<std::string_view> refusal_table() {
  std::vector<std::string_view> texts;
  const auto add = [&texts](std::span<const std::string_view> table) {
    for (const std::string_view text : table) {
      if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
  };
  add(base::kBaseRefusals);
  add(projects::kProjectRefusals);
  // store
  add(store::kStoreRefusals);
  // member
  add(member::kMemberRefusals);
  // platform
  add(platform::kPlatformRefusals);
  // runtimes
  add(runtimes::kRuntimeRefusals);
  // agent
  add(agent::kAgentRefusals);
  // The application, recording, scheduling and workflows.
  add(kAppRefusals);
  add(recording::kRecordingRefusals);
  add(schedule::kScheduleRefusals);
  add(workflows::kWorkflowRefusals);
  return texts;
}

}  // namespace mirevak::app
