#include "contracts/manifest_fragments.h"

#include "contracts/drama_script_contract.h"

namespace mirevak::contracts {

namespace {

bool set_if_different(Json& object, const char* key, Json value) {
  auto it = object.find(key);
  if (it != object.end() && json::deep_equal(*it, value)) return false;
  object[key] = std::move(value);
  return true;
}

}  // namespace

bool drama_manifest_script_part(Json& manifest) {
  bool changed = set_if_different(manifest, "projectType", "drama-gen");
  changed |= set_if_different(manifest, "skillPaths", Json::array({"drama-gen/SKILL.md"}));
  changed |= set_if_different(manifest, "scriptContract", project_drama_script_contract());
  return changed;
}

Json redraw_compatibility_folders() {
  return Json::array({"源视频", "分析过程", "分析结果", "转绘后内容", "原片", "原片分析", "转绘方案", "结果"});
}

}  // namespace mirevak::contracts
