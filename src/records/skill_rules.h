#pragma once
// "project-skill-rules.json": the workflow project types, each a rule with
// its texts, prompts and agent skill paths. Only read.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/record.h"

namespace mirevak::records {

// The prompts of a project type: a plain list (start prompts), or an object
// with separate start and progress lists. Told apart by the JSON alone.
struct ProjectSkillPrompts {
  struct Structured {
    std::optional<std::vector<std::string>> start;  // none differs from an empty list
    std::optional<std::vector<std::string>> progress;

    bool operator==(const Structured&) const = default;
  };
  using List = std::vector<std::string>;

  std::variant<List, Structured> value;

  bool operator==(const ProjectSkillPrompts&) const = default;
};

struct ProjectSkillRule {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> initial;
  std::optional<ProjectSkillPrompts> prompts;
  std::optional<std::vector<std::string>> promptsStart;
  std::optional<std::vector<std::string>> promptsProgress;
  std::vector<std::string> highlights;
  std::vector<std::string> skillPaths;

  bool operator==(const ProjectSkillRule&) const = default;
};

struct ProjectSkillRulesFile {
  std::vector<ProjectSkillRule> projectTypes;

  bool operator==(const ProjectSkillRulesFile&) const = default;
};

// The object variant has no array form: an array is only ever a List.
template <>
struct RecordInfo<ProjectSkillPrompts::Structured> {
  static constexpr std::string_view name = "variant ProjectSkillPrompts::Structured";
  static constexpr auto fields = std::tuple{
      defaulted("start", &ProjectSkillPrompts::Structured::start),
      defaulted("progress", &ProjectSkillPrompts::Structured::progress),
  };
};

// Matches the list form first, then the structured one; when neither fits
// the reason is not reported, only that no form matched.
template <>
struct Codec<ProjectSkillPrompts> {
  static ReadStatus read(const Node& n, ProjectSkillPrompts& out);
  static Json write(const ProjectSkillPrompts& v);
  static std::string expected() { return "untagged enum ProjectSkillPrompts"; }
};

// `prompts_start` and `prompts_progress` are second spellings; a member
// given under both is a duplicate of its first spelling. In the array form
// `description`, `initial` and `prompts` must be present (null allowed),
// while the two prompt lists and `highlights` may be missing.
template <>
struct RecordInfo<ProjectSkillRule> {
  static constexpr std::string_view name = "ProjectSkillRule";
  static constexpr auto fields = std::tuple{
      required("id", &ProjectSkillRule::id),
      required("title", &ProjectSkillRule::title),
      optional("description", &ProjectSkillRule::description),
      optional("initial", &ProjectSkillRule::initial),
      optional("prompts", &ProjectSkillRule::prompts),
      defaulted("promptsStart", &ProjectSkillRule::promptsStart).with_alias("prompts_start"),
      defaulted("promptsProgress", &ProjectSkillRule::promptsProgress).with_alias("prompts_progress"),
      defaulted("highlights", &ProjectSkillRule::highlights),
      required("skillPaths", &ProjectSkillRule::skillPaths),
  };
};

template <>
struct RecordInfo<ProjectSkillRulesFile> {
  static constexpr std::string_view name = "ProjectSkillRulesFile";
  static constexpr auto fields = std::tuple{required("projectTypes", &ProjectSkillRulesFile::projectTypes)};
};

}  // namespace mirevak::records
