#pragma once
// Every refusal the page may be answered with (base/refusals.h): the
// subsystems' tables in one list, which the command schema carries to the
// page so that the page's test finds a refusal it cannot show in English.

#include <string_view>
#include <vector>

#include "base/refusals.h"
#include "projects/project_refusals.h"
// The application, recording, scheduling and workflows.
#include "app/app_refusals.h"
#include "recording/recording_refusals.h"
#include "schedule/schedule_refusals.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::app {

inline std::vector<std::string_view> refusal_table() {
  std::vector<std::string_view> texts(base::kBaseRefusals.begin(), base::kBaseRefusals.end());
  texts.insert(texts.end(), projects::kProjectRefusals.begin(), projects::kProjectRefusals.end());
  // The application, recording, scheduling and workflows.
  texts.insert(texts.end(), kAppRefusals.begin(), kAppRefusals.end());
  texts.insert(texts.end(), recording::kRecordingRefusals.begin(), recording::kRecordingRefusals.end());
  texts.insert(texts.end(), schedule::kScheduleRefusals.begin(), schedule::kScheduleRefusals.end());
  texts.insert(texts.end(), workflows::kWorkflowRefusals.begin(), workflows::kWorkflowRefusals.end());
  return texts;
}

}  // namespace mirevak::app
