#pragma once
// The page's definition of a new scheduled task and its partial change of a
// stored one. Both are only read.

#include <optional>
#include <string>
#include <string_view>

#include "records/record.h"

namespace mirevak::records {

// A new task is stored enabled; the record has no `enabled`.
struct ScheduledTaskCreateInput {
  std::string projectId;
  std::string name;
  std::string prompt;
  std::string scheduleKind;  // "once", "daily", "weekly", "period", "interval"
  std::string scheduleJson;
  std::string permissionMode;  // "safe", "confirm", "full-auto"
  std::string modelId;
  std::optional<std::string> nextRunAt;
  std::optional<std::string> workflowSkillPath;
};

// A partial update: an empty field keeps the stored value. A task's workflow
// skill is fixed at creation, so a `workflowSkillPath` here is an unknown key.
struct ScheduledTaskUpdateInput {
  std::string taskId;
  std::optional<std::string> name;
  std::optional<std::string> prompt;
  std::optional<std::string> scheduleKind;
  std::optional<std::string> scheduleJson;
  std::optional<std::string> permissionMode;
  std::optional<std::string> modelId;
  std::optional<std::string> nextRunAt;
  std::optional<bool> enabled;
};

template <>
struct RecordInfo<ScheduledTaskCreateInput> {
  using T = ScheduledTaskCreateInput;
  static constexpr std::string_view name = "ScheduledTaskCreateInput";
  static constexpr auto fields = std::tuple{
      required("projectId", &T::projectId),
      required("name", &T::name),
      required("prompt", &T::prompt),
      required("scheduleKind", &T::scheduleKind),
      required("scheduleJson", &T::scheduleJson),
      required("permissionMode", &T::permissionMode),
      required("modelId", &T::modelId),
      optional("nextRunAt", &T::nextRunAt),
      optional("workflowSkillPath", &T::workflowSkillPath),
  };
};

template <>
struct RecordInfo<ScheduledTaskUpdateInput> {
  using T = ScheduledTaskUpdateInput;
  static constexpr std::string_view name = "ScheduledTaskUpdateInput";
  static constexpr auto fields = std::tuple{
      required("taskId", &T::taskId),
      optional("name", &T::name),
      optional("prompt", &T::prompt),
      optional("scheduleKind", &T::scheduleKind),
      optional("scheduleJson", &T::scheduleJson),
      optional("permissionMode", &T::permissionMode),
      optional("modelId", &T::modelId),
      optional("nextRunAt", &T::nextRunAt),
      optional("enabled", &T::enabled),
  };
};

}  // namespace mirevak::records
