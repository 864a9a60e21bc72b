/*
 * Reads a project type's prompts by trying the list form, then the object form, and writes back
 * whichever form is held.
 */
#include "records/skill_rules.h"

namespace mirevak::records {

namespace {

// True for an empty array too, so [] reads as an empty List.
bool all_texts(const Node& n) {
  for (const auto& item : n.items)
    if (item.kind != Node::Kind::String) return false;
  return true;
}

}  // namespace

ReadStatus Codec<ProjectSkillPrompts>::read(const Node& n, ProjectSkillPrompts& out) {
  if (n.kind == Node::Kind::Array && all_texts(n)) {
    ProjectSkillPrompts::List list;
    // The status can be dropped because all_texts has already checked each item.
    Codec<ProjectSkillPrompts::List>::read(n, list);
    out.value = std::move(list);
    return std::nullopt;
  }
  if (n.kind == Node::Kind::Object) {
    ProjectSkillPrompts::Structured structured;
    // An empty status means success; an error is discarded and falls through to the general one.
    if (!detail::read_object(n, structured)) {
      out.value = std::move(structured);
      return std::nullopt;
    }
  }
  // Reported where the whole value ends, once every form has been tried.
  return Error{"data did not match any variant of " + expected(), n.end};
}

Json Codec<ProjectSkillPrompts>::write(const ProjectSkillPrompts& v) {
  return std::visit([](const auto& form) { return to_json(form); }, v.value);
}

}  // namespace mirevak::records
