/*
 * Builds the JSON members that project manifests share, and refreshes three members of an existing
 * drama manifest. manifest_head assembles a new object from a workflow's identity, while
 * drama_manifest_script_part edits the caller's object through set_if_different.
 */
#include "contracts/manifest_fragments.h"

#include "contracts/drama_script_contract.h"

namespace mirevak::contracts {

namespace {

// Comparing before writing lets the caller learn whether the manifest really changed; an absent
// key counts as different.
bool set_if_different(Json& object, const char* key, Json value) {
  auto it = object.find(key);
  if (it != object.end() && json::deep_equal(*it, value)) return false;
  object[key] = std::move(value);
  return true;
}

}  // namespace

Json workflow_member(const WorkflowIdentity& workflow, bool english) {
  Json w = Json::object();
  w["id"] = workflow.id;
  w["title"] = english ? workflow.title_en : workflow.title_zh;
  w["skillPath"] = workflow.skill_path;
  return w;
}

Json structure_contract_member(const WorkflowIdentity& workflow, bool english) {
  Json s = Json::object();
  s["id"] = workflow.structure_id;
  s["referencePath"] = workflow.structure_reference;
  s["pathLanguage"] = english ? "en-US" : "zh-CN";
  return s;
}

Json manifest_head(const WorkflowIdentity& workflow, const std::optional<std::string>& project_name, bool english) {
  Json m = Json::object();
  m["schemaVersion"] = 1;
  m["projectType"] = workflow.id;
  m["projectName"] = project_name.value_or("");
  m["workflow"] = workflow_member(workflow, english);
  // An array even for one path, the shape drama_manifest_script_part compares against.
  m["skillPaths"] = Json::array({workflow.skill_path});
  m["structureContract"] = structure_contract_member(workflow, english);
  return m;
}

bool drama_manifest_script_part(Json& manifest) {
  bool changed = set_if_different(manifest, "projectType", kDramaWorkflow.id);
  // The |= form runs its right side even when changed is already true; a short-circuiting || would
  // skip the later members.
  changed |= set_if_different(manifest, "skillPaths", Json::array({kDramaWorkflow.skill_path}));
  changed |= set_if_different(manifest, "scriptContract", project_drama_script_contract());
  return changed;
}

Json redraw_compatibility_folders() {
  return Json::array({"源视频", "分析过程", "分析结果", "转绘后内容", "原片", "原片分析", "转绘方案", "结果"});
}

}  // namespace mirevak::contracts
