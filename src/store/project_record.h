#pragma once
// A project as the page receives it: one row of the projects table.

#include <optional>
#include <string>

#include "records/record.h"

namespace mirevak::store {

struct ProjectRecord {
  std::string id;
  std::string name;
  std::string path;
  std::string createdAt;
  std::string updatedAt;
  std::optional<std::string> lastOpenedAt;  // nothing writes it yet
  bool managed = false;                     // the application created the folder itself
  std::optional<std::string> projectType;
  std::optional<std::string> workflowSkillPath;

  bool operator==(const ProjectRecord&) const = default;
};

}  // namespace mirevak::store

namespace mirevak::records {

template <>
struct RecordInfo<store::ProjectRecord> {
  using R = store::ProjectRecord;
  static constexpr std::string_view name = "ProjectRecord";
  static constexpr auto fields = std::tuple{
      required("id", &R::id),
      required("name", &R::name),
      required("path", &R::path),
      required("createdAt", &R::createdAt),
      required("updatedAt", &R::updatedAt),
      optional("lastOpenedAt", &R::lastOpenedAt),
      required("managed", &R::managed),
      optional("projectType", &R::projectType),
      optional("workflowSkillPath", &R::workflowSkillPath),
  };
};

}  // namespace mirevak::records
