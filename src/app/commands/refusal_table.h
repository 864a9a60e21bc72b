#pragma once
// Every refusal the page may be answered with (base/refusals.h): the
// subsystems' tables in one list, which the command schema carries to the
// page so that the page's test finds a refusal it cannot show in English.
// A text two subsystems both say is listed once.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>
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
#include "updater/updater_refusals.h"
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
  add(updater::kUpdaterRefusals);
  return texts;
}

// The refusals the page acts on (not only shows), by the names its code
// knows them by: the command schema carries them, so the page never types a
// refusal again. "{}" in a text stands for a name the program fills in.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kRefusalsActedOn = {{
    {"fileChanged", base::kFileChangedText},
    {"fileExists", base::kFileExistsText},
    {"pendingNotEditable", store::kPendingNotEditableText},
}};

}  // namespace mirevak::app
